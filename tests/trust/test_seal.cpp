/*
 * Seals by putting the prefix before the XORed bytes, and unseals by checking that prefix and
 * applying the same XOR to the rest.
 */
#include "test_seal.h"

#include <algorithm>

namespace kolibrant::trusttest {
namespace {

constexpr std::uint8_t mask = 0x5A;

Bytes xored(ByteView bytes) {
  Bytes out(bytes.begin(), bytes.end());
  for (auto& b : out) b ^= mask;
  return out;
}

}  // namespace

Result<Bytes> testSeal(ByteView plain) {
  Bytes out(testSealPrefix.begin(), testSealPrefix.end());
  Bytes body = xored(plain);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Result<Bytes> testUnseal(ByteView sealed) {
  ByteView prefix = asBytes(testSealPrefix);
  // The size is tested first, because std::equal reads a full prefix length from sealed.
  if (sealed.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), sealed.begin())) {
    return fail("Testverzegeling: onbekend formaat");
  }
  return xored(sealed.subspan(prefix.size()));
}

}  // namespace kolibrant::trusttest
