// Session codes and pairing codes, as pasted by a user from anywhere.
#include "fuzz_input.h"
#include "net/credentials.h"
#include "trust/pairing.h"

using namespace kolibrant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::text(data, size);
  // What is accepted writes itself again as a code that reads back to the same values.
  if (auto invite = parseInvite(input)) {
    auto again = parseInvite(invite->String());
    if (!again || again->Address != invite->Address || again->Fingerprint != invite->Fingerprint ||
        again->Secret != invite->Secret) {
      fuzz::broken();
    }
  }
  if (auto pair = parsePair(input)) {
    auto again = parsePair(pairingCode(pair->Address, pair->Fingerprint, pair->Secret));
    if (!again || again->Address != pair->Address || again->Fingerprint != pair->Fingerprint ||
        again->Secret != pair->Secret) {
      fuzz::broken();
    }
  }
  return 0;
}
