/*
 * Covers UTF-8 and UTF-16 conversion, the length in UTF-16 units, and trimming of Unicode white
 * space. Malformed input is never an error here: conversion substitutes U+FFFD, and counting takes
 * one unit for each bad byte.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "base/utf.h"

using namespace kolibrant;

TEST(Utf, CountsUtf16UnitsWithMalformedBytesAsOneUnitEach) {
  struct Case {
    std::string text;
    std::size_t units;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9", 1},                 // é
      {"\xF0\x9F\x98\x80", 2},         // an emoji outside the basic plane
      {"\xFF\xFE", 2},                 // two stray bytes
      {"\xE2\x82", 2},                 // a truncated sequence: each byte alone
      {"\xC0\xAF", 2},                 // overlong
      {"\xED\xA0\x80", 3},             // an encoded surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
}

TEST(Utf, ConvertsBothWays) {
  std::string text = "h\xC3\xA9 \xF0\x9F\x98\x80";
  std::u16string wide = utf8ToUtf16(text);
  // The emoji lies above U+FFFF and so becomes a surrogate pair, which the way back must join into
  // one four-byte sequence.
  EXPECT_EQ(wide, u"h\u00e9 \U0001F600");
  EXPECT_EQ(utf16ToUtf8(wide), text);
  EXPECT_EQ(utf8ToUtf16("\xFF"), u"\uFFFD");
  // A surrogate without its partner has no UTF-8 form, so it becomes U+FFFD.
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trimSpace(" \t\r\n code \n"), "code");
  EXPECT_EQ(trimSpace("\xC2\xA0" "code" "\xE3\x80\x80"), "code");  // no-break and ideographic space
  EXPECT_EQ(trimSpace("a b"), "a b");
  EXPECT_EQ(trimSpace("   "), "");
  // A stray byte is not white space, so trimming stops at it and leaves it unreplaced.
  EXPECT_EQ(trimSpace("x\xFF"), "x\xFF");
}
