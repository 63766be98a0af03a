#include <gtest/gtest.h>

#include "base/encoding.h"
#include "trust/names.h"

using namespace kolibrant;

TEST(CleanName, Cases) {
  const std::string sixty = "Werkplek-van-de-administratie-op-de-tweede-verdieping-achter";  // 60 characters
  ASSERT_EQ(sixty.size(), 60u);
  const std::string fortySevenThenSpace = std::string(47, 'a') + " b";
  std::string euroName;  // 60 code points of three bytes each
  for (int i = 0; i < 60; ++i) euroName += "\u20AC";

  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Anna-PC", "Anna-PC"},
      {sixty, sixty.substr(0, 48)},
      {"  \t Anna PC \u3000\n", "Anna PC"},
      {"Anna\tPC", "AnnaPC"},
      {"\x01 Anna \x7F", "Anna"},  // controls go first, then the spaces they uncovered
      {"", "Kolibrant-pc"},
      {"\t\r\n\x01\x1F\x7F", "Kolibrant-pc"},
      {" \t \u00A0 ", "Kolibrant-pc"},
      {"Pc\xFF" "1", "Pc\uFFFD" "1"},
      {"\xC3(", "\uFFFD("},
      {"Caf\u00E9 \u00FCber \U0001F600", "Caf\u00E9 \u00FCber \U0001F600"},
      {"a\u0085b", "a\u0085b"},  // above 127 stays, even a C1 control
      {euroName, euroName.substr(0, 48 * 3)},  // cut counts code points, not bytes
      {fortySevenThenSpace, std::string(47, 'a') + " "},  // the cut after the trim may leave a space
      // Bidirectional embeddings, overrides and isolates go; other format characters stay.
      {"Anna\u202E" "cp.exe", "Annacp.exe"},
      {"\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069", "Kolibrant-pc"},
      {" \u2067 Anna \u2069 ", "Anna"},  // dropped before the trim
      {"a\u200Eb\u200Fc\u2029d\u2065e\u206Af", "a\u200Eb\u200Fc\u2029d\u2065e\u206Af"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanName(c.in), c.out) << "input: " << c.in;
}

TEST(DeviceID, FirstTwelveBytesInUppercaseHex) {
  Bytes fingerprint(32, 0xEE);
  for (std::uint8_t i = 0; i < 12; ++i) fingerprint[i] = i;
  EXPECT_EQ(deviceID(fingerprint), "KL-000102030405060708090A0B");

  Bytes high(32, 0xAB);
  std::string id = deviceID(high);
  EXPECT_EQ(id, "KL-ABABABABABABABABABABABAB");
  EXPECT_EQ(id.size(), 27u);
  // Shorter than a fingerprint: no crash, and never the ID of a real one.
  EXPECT_EQ(deviceID(Bytes{0xAB, 0xCD}), "KL-ABCD");
}

TEST(TokenDigest, Sha256OfTheTextInLowercaseHex) {
  EXPECT_EQ(tokenDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::string token = urlBase64Encode(Bytes(24, 0xFF));
  std::string digest = tokenDigest(token);
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(tokenDigest(token), digest);
  // The text is hashed, not the bytes it stands for.
  EXPECT_NE(digest, tokenDigest(std::string(24, '\xFF')));
  EXPECT_NE(digest, tokenDigest(token + " "));
}
