/*
 * Exercises JSON reading and writing. Reading goes in two steps: a parse of the first value under
 * a byte limit, or of the whole text, then field reads that fill a caller's variable and report
 * wrong types. Malformed UTF-8 within strings is replaced by U+FFFD on both the reading and the
 * writing side, while stray bytes elsewhere make the parse fail.
 */
#include <gtest/gtest.h>

#include "base/json.h"

using namespace kolibrant;

TEST(JsonRead, FirstValueOnlyAndLimit) {
  auto parsed = parseFirstJson(R"({"a":1} trailing garbage {)", 100);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["a"], 1);
  EXPECT_FALSE(parseFirstJson(R"({"a":)", 100));
  EXPECT_FALSE(parseFirstJson("", 100));
  // The text is 6 + 10 + 2 = 18 bytes, so a limit of 18 passes and 17 fails: the limit is
  // inclusive.
  std::string exact = R"({"a":")" + std::string(10, 'x') + R"("})";
  EXPECT_TRUE(parseFirstJson(exact, exact.size()));
  EXPECT_FALSE(parseFirstJson(exact, exact.size() - 1));
}

TEST(JsonRead, MembersMatchWithoutRegardToCaseExactFirst) {
  auto json = parseFirstJson(R"({"KIND":"a","kind":"b","other":true,"x":null})", 1000);
  ASSERT_TRUE(json);
  std::string kind;
  ASSERT_TRUE(readField(*json, "kind", kind));
  EXPECT_EQ(kind, "b");
  std::string version;
  // Neither member is spelled "Kind", so either may be chosen; the test only asks that one of them
  // was.
  ASSERT_TRUE(readField(*json, "Kind", version));
  EXPECT_FALSE(version.empty());
  double x = 7;
  ASSERT_TRUE(readField(*json, "X", x));  // null leaves the value alone
  EXPECT_EQ(x, 7);
  std::string missing = "kept";
  // An absent member counts as success and leaves the variable alone, so callers can set defaults
  // beforehand.
  ASSERT_TRUE(readField(*json, "Absent", missing));
  EXPECT_EQ(missing, "kept");
}

TEST(JsonRead, WrongTypesAreErrors) {
  auto json = parseFirstJson(R"({"s":1,"b":"true","n":"1","i":1.5,"bytes":"***"})", 1000);
  ASSERT_TRUE(json);
  std::string s;
  bool b;
  double n;
  std::int64_t i;
  Bytes bytes;
  // Nothing is coerced: a number is no string, quoted "true" and "1" are no bool or number, and
  // 1.5 is not cut down to an integer.
  EXPECT_FALSE(readField(*json, "s", s));
  EXPECT_FALSE(readField(*json, "b", b));
  EXPECT_FALSE(readField(*json, "n", n));
  EXPECT_FALSE(readField(*json, "i", i));
  EXPECT_FALSE(readBase64Field(*json, "bytes", bytes));
}

TEST(JsonWrite, CompactOrderedAndHtmlSafe) {
  JsonWriter json;
  json.beginObject()
      .field("Name", "a<b>&\"c\"\n\x01")
      .field("On", true)
      .field("N", std::int64_t{1})
      .field("X", 0.5)
      .base64Field("Key", Bytes{0xFB, 0xFF})
      .nullField("Empty")
      .beginArray("List")
      .beginObject()
      .field("A", "1")
      .endObject()
      .beginObject()
      .endObject()
      .endArray()
      .endObject();
  EXPECT_EQ(json.text(),
            R"({"Name":"a\u003cb\u003e\u0026\"c\"\n\u0001","On":true,"N":1,"X":0.5,"Key":"+/8=","Empty":null,)"
            R"("List":[{"A":"1"},{}]})");
}

TEST(JsonWrite, MalformedUtf8BecomesReplacementCharacter) {
  JsonWriter json;
  // The literal is split because "\xFFb" would be read as one long hex escape; the length 3 counts
  // a, the bad byte and b.
  json.beginObject().field("T", std::string_view("a\xFF" "b", 3)).endObject();
  EXPECT_EQ(json.text(), "{\"T\":\"a\xEF\xBF\xBD" "b\"}");
}

TEST(JsonRead, MalformedUtf8InStringsReadsAsReplacementCharacters) {
  struct Case {
    std::string raw;
    std::string read;
  } cases[] = {
      {"a\xFF" "b", "a\uFFFDb"},
      {"\x80", "\uFFFD"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate: each byte alone
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong
      {"ab\xE2\x82", "ab\uFFFD\uFFFD"},        // cut short before the closing quote
      {"\xC3\xA9\xEF\xBF\xBD", "\u00E9\uFFFD"},  // well-formed text, U+FFFD included, stays
  };
  for (const auto& c : cases) {
    // Bad bytes sit in a member name, in the value and after the closing brace. The last is
    // harmless because parsing stops after the first value.
    auto json = parseFirstJson("{\"\xFF" "k\":1,\"T\":\"" + c.raw + "\"} \xFF", 1000);
    ASSERT_TRUE(json) << c.raw;
    std::string text;
    ASSERT_TRUE(readField(*json, "T", text));
    EXPECT_EQ(text, c.read);
    EXPECT_TRUE(json->contains("\uFFFDk"));  // member names too
  }
  // Outside strings such a byte is still no JSON; the limit counts the bytes as sent.
  EXPECT_FALSE(parseFirstJson("{\"T\":1\xFF}", 1000));
  EXPECT_FALSE(parseFirstJson("\xFF", 1000));
  // Eight bytes and two quotes make exactly 10. After replacement the string would take 24 bytes,
  // so this passes only if the limit applies to the input.
  EXPECT_TRUE(parseFirstJson("\"" + std::string(8, '\xFF') + "\"", 10));
  EXPECT_FALSE(parseFirstJson("\"" + std::string(9, '\xFF') + "\"", 10));
}

TEST(JsonRead, WholeValueRefusesAnythingAfterIt) {
  for (std::string text : {R"({"a":1})", "{\"a\":\"\xFF\"}", " {\"a\":1}\r\n\t "}) {
    EXPECT_TRUE(parseWholeJson(text)) << text;  // white space around the value is JSON
  }
  // The explicit length 5 keeps the NUL and the x behind it, which catches a parser that takes NUL
  // for the end of the text.
  for (const std::string& text : std::vector<std::string>{R"({"a":1}x)", R"({"a":1}{})", "{\"a\":1}\n,",
                                                         std::string("{} \0x", 5), "", R"({"a":)"}) {
    EXPECT_FALSE(parseWholeJson(text)) << text;
  }
}
