/*
 * Writes and reads pairing codes and tests a presented pairing key, leaving the fields of a code
 * to the invite parser.
 */
#include "trust/pairing.h"

#include "base/encoding.h"
#include "base/text.h"

namespace kolibrant {

namespace {
constexpr std::string_view invitePrefix = "KL2/";
}

std::string pairingCode(std::string_view address, ByteView fingerprint, std::string_view key) {
  std::string code(pairPrefix);
  code.append(address).append("/").append(urlBase64Encode(fingerprint)).append("/").append(key);
  return code;
}

Result<Invite> parsePair(std::string_view text) {
  text = trimSpace(text);
  if (!text.starts_with(pairPrefix)) return fail("Ongeldige koppelcode.");
  // Only the prefix is swapped: "KLP1/a/b/c" is parsed as "KL2/a/b/c".
  std::string invite(invitePrefix);
  invite.append(text.substr(pairPrefix.size()));
  return parseInvite(invite);
}

bool pairKeyAccepted(std::string_view presented, std::string_view pairKey, Clock::time_point pairUntil,
                     Clock::time_point now) {
  // Two empty texts would otherwise compare as equal, so a cleared key would admit an empty one.
  if (presented.empty() || pairKey.empty()) return false;
  return constantTimeEqual(presented, pairKey) && now <= pairUntil;
}

}  // namespace kolibrant
