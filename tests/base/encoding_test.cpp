/*
 * Pins the conversions between bytes and text: unpadded URL-safe base64, padded standard base64,
 * hex in both cases, and an equality check on length and content. The decoders are held to strict
 * input, so the other alphabet, wrong padding or an impossible length gives a false result instead
 * of partial bytes.
 */
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "base/encoding.h"

using namespace kolibrant;

TEST(Encoding, UrlBase64RoundTripsEveryLengthWithoutPadding) {
  Bytes data;
  for (int n = 0; n < 40; ++n) {
    // The push comes last, so data holds n bytes here and the first pass covers empty input.
    auto text = urlBase64Encode(data);
    EXPECT_EQ(text.find('='), std::string::npos);
    EXPECT_EQ(urlBase64Decode(text), data) << n;
    data.push_back(static_cast<std::uint8_t>(n * 37 + 250));
  }
  EXPECT_EQ(urlBase64Encode(Bytes(24, 0xFB)).size(), 32u);
  EXPECT_EQ(urlBase64Encode(Bytes(32, 0xFF)).size(), 43u);
  // The bits split into 62, 63 and 60, which hits both characters that differ from the standard
  // alphabet.
  EXPECT_EQ(urlBase64Encode(Bytes{0xFB, 0xFF}), "-_8");
}

TEST(Encoding, UrlBase64RefusesPaddingAndTheStandardAlphabet) {
  for (const char* bad : {"AAA=", "AA+A", "AA/A", "A", "AAAAA", "AA A", "AA\nA"}) {
    EXPECT_FALSE(urlBase64Decode(bad)) << bad;
  }
}

TEST(Encoding, StandardBase64UsesPaddingAndRefusesUrlAlphabet) {
  EXPECT_EQ(base64Encode(Bytes{0xFB, 0xFF}), "+/8=");
  EXPECT_EQ(base64Decode("+/8="), (Bytes{0xFB, 0xFF}));
  EXPECT_EQ(base64Decode(""), Bytes{});
  for (const char* bad : {"-_8=", "+/8", "+/==8", "A===", "=AAA"}) EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(Encoding, HexBothCasesAndStrictInput) {
  Bytes data{0x00, 0x0A, 0xBC, 0xFF};
  EXPECT_EQ(hexEncode(data), "000abcff");
  EXPECT_EQ(hexEncodeUpper(data), "000ABCFF");
  EXPECT_EQ(hexDecode("000ABCff"), data);
  EXPECT_FALSE(hexDecode("abc"));
  EXPECT_FALSE(hexDecode("zz"));
}

TEST(Encoding, ConstantTimeEqualComparesLengthAndBytes) {
  EXPECT_TRUE(constantTimeEqual("secret", "secret"));
  EXPECT_FALSE(constantTimeEqual("secret", "secreT"));
  EXPECT_FALSE(constantTimeEqual("secret", "secret!"));
  EXPECT_TRUE(constantTimeEqual("", ""));
}
