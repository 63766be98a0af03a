/*
 * Judges a decoded device record as a whole: the list sizes first, then each entry, where a saved
 * pc must prove its ID from its fingerprint and a helper must carry a well-formed digest. The
 * checks change nothing and stop at the first failure, which loadVault passes on instead of
 * handing out the vault.
 */
#include "trust/record_checks.h"

#include "base/encoding.h"
#include "net/address.h"
#include "trust/names.h"
#include "trust/vault.h"

namespace kolibrant {
namespace {

Status checkSaved(const savedDevice& device) {
  if (device.Fingerprint.size() != 32) return fail("Ongeldige opgeslagen identiteit.");
  if (device.ID != deviceID(device.Fingerprint)) return fail("Opgeslagen apparaat-ID klopt niet.");
  // Measured after decoding: 24 bytes are 32 characters of base64 text.
  auto token = urlBase64Decode(device.Token);
  if (!token || token->size() != 24) return fail("Ongeldige opgeslagen sleutel.");
  if (!parseAllowedAddressPort(device.Address)) return fail("Ongeldig opgeslagen netwerkadres.");
  return {};
}

Status checkHelper(const trustedHelper& helper) {
  auto digest = hexDecode(helper.Digest);
  // Pairing stores the token's digest as both ID and Digest, so the two must be equal; 32 bytes
  // are 64 hex digits.
  if (!digest || digest->size() != 32 || helper.ID != helper.Digest) return fail("Ongeldige opgeslagen helper.");
  return {};
}

}  // namespace

Status checkStoredRecord(const deviceData& data) {
  const std::size_t helpers = data.Helpers ? data.Helpers->size() : 0;
  const std::size_t saved = data.Saved ? data.Saved->size() : 0;
  if (helpers > helperLimit || saved > savedLimit) return fail("Te veel apparaatgegevens.");
  if (data.Saved) {
    for (const auto& device : *data.Saved) {
      if (auto ok = checkSaved(device); !ok) return ok;
    }
  }
  if (data.Helpers) {
    for (const auto& helper : *data.Helpers) {
      if (auto ok = checkHelper(helper); !ok) return ok;
    }
  }
  return {};
}

}  // namespace kolibrant
