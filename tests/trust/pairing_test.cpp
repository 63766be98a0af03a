/*
 * Pins the text form of a pairing code and the rule for accepting the key inside it. `pairingCode`
 * joins prefix, address, fingerprint and key with slashes, and `parsePair` must give the same
 * parts back. Expiry is tested with times passed in, so no test waits.
 */
#include <gtest/gtest.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "session/fixtures.h"
#include "trust/pairing.h"

using namespace kolibrant;
using namespace std::chrono_literals;
using kolibrant::testing::errorText;

namespace {

const Sha256 fingerprint = sha256(asBytes("device"));
// 24 bytes make exactly 32 base64url characters, so the 31-character prefix used below is one
// short.
const std::string key = urlBase64Encode(Bytes(24, 0x5A));

}  // namespace

TEST(PairingCode, IsTheInviteGrammarWithItsOwnPrefix) {
  std::string code = pairingCode("192.168.1.20:44993", fingerprint, key);
  EXPECT_EQ(code, "KLP1/192.168.1.20:44993/" + urlBase64Encode(fingerprint) + "/" + key);
  auto invite = parsePair(code);
  ASSERT_TRUE(invite) << invite.error().text();
  EXPECT_EQ(invite->Address, "192.168.1.20:44993");
  EXPECT_EQ(invite->Fingerprint, fingerprint);
  EXPECT_EQ(invite->Secret, key);
}

TEST(PairingCode, ReadingTable) {
  // A wrong or incomplete prefix gives one error and a fault after "KLP1/" the other; "KLP1"
  // without its slash is still the first kind. A 32-byte fingerprint needs 43 characters, so
  // cutting it to 42 damages it.
  const std::string code = pairingCode("10.0.0.5:44993", fingerprint, key);
  const std::string fp = urlBase64Encode(fingerprint);
  struct Case {
    std::string text;
    std::string error;  // empty: read
  } cases[] = {
      {" \t" + code + "\r\n", ""},
      {"klp1/10.0.0.5:44993/" + fp + "/" + key, "Ongeldige koppelcode."},
      {"KL2/10.0.0.5:44993/" + fp + "/" + key, "Ongeldige koppelcode."},
      {"KLP1", "Ongeldige koppelcode."},
      {"", "Ongeldige koppelcode."},
      {"KLP1/", std::string(invalidInviteMessage)},
      {"KLP1/10.0.0.5:44993/" + fp.substr(0, 42) + "/" + key, std::string(invalidInviteMessage)},
      {"KLP1/8.8.8.8:44993/" + fp + "/" + key, std::string(invalidInviteMessage)},
      {"KLP1/10.0.0.5:44993/" + fp + "/" + key + "/", std::string(invalidInviteMessage)},
  };
  for (const auto& c : cases) {
    auto invite = parsePair(c.text);
    // A successful read becomes an empty string, so one comparison covers both outcomes.
    EXPECT_EQ(invite ? std::string() : invite.error().text(), c.error) << c.text;
  }
}

TEST(PairingKey, AcceptedOnlyWholeAndUntilItsExpiry) {
  const auto issued = Clock::now();
  const auto until = issued + 15min;
  std::string changed = key;
  // The replacement must differ from the old character. Here the key ends in a, so the two differ
  // in case only.
  changed.back() = changed.back() == 'A' ? 'B' : 'A';
  // The expiry moment itself still counts, one nanosecond later does not. Two empty keys are equal
  // and must be refused all the same.
  struct Case {
    const char* what;
    std::string presented;
    std::string current;
    Clock::time_point now;
    bool accepted;
  } cases[] = {
      {"at once", key, key, issued, true},
      {"14:59 later", key, key, issued + 14min + 59s, true},
      {"at the expiry", key, key, until, true},
      {"just after it", key, key, until + 1ns, false},
      {"last character differs", changed, key, issued, false},
      {"a prefix", key.substr(0, 31), key, issued, false},
      {"longer", key + "A", key, issued, false},
      {"nothing presented", "", key, issued, false},
      {"no key issued", "", "", issued, false},
  };
  for (const auto& c : cases) EXPECT_EQ(pairKeyAccepted(c.presented, c.current, until, c.now), c.accepted) << c.what;
}
