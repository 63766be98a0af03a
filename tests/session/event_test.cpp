#include <cmath>

#include <gtest/gtest.h>

#include <optional>

#include "session/event.h"

using namespace kolibrant;

TEST(Event, ValidityByKind) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string emoji300;
  for (int i = 0; i < 300; ++i) emoji300 += emoji;
  struct Case {
    event e;
    bool valid;
  } cases[] = {
      {{"click", 0, 1, ""}, true},
      {{"right", 1, 0, "ignored"}, true},
      {{"up", 0.5, 0.5, ""}, true},
      {{"down", 1.5, 0.5, ""}, false},
      {{"click", -0.01, 0.5, ""}, false},
      {{"click", std::nan(""), 0.5, ""}, false},
      {{"text", 9, 9, "a"}, true},
      {{"text", 0, 0, ""}, false},
      {{"text", 0, 0, std::string(512, 'x')}, true},
      {{"text", 0, 0, std::string(513, 'x')}, false},
      {{"text", 0, 0, emoji300}, false},
      {{"text", 0, 0, std::string(511, 'x') + "\xFF"}, true},
      {{"text", 0, 0, std::string(512, 'x') + "\xFF"}, false},
      {{"enter", 5, 5, ""}, true},
      {{"backspace", -1, 0, "x"}, true},
      {{"Click", 0.5, 0.5, ""}, false},
      {{"", 0.5, 0.5, ""}, false},
      {{"scroll", 0.5, 0.5, ""}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.e.valid(), c.valid) << c.e.Kind << " " << c.e.X << " " << c.e.Text.size();
}

TEST(Event, EncodesAllFourMembersInOrderAndDecodesLeniently) {
  EXPECT_EQ(encodeEvent({"click", 0.25, 1, ""}), R"({"Kind":"click","X":0.25,"Y":1,"Text":""})");
  auto e = decodeEvent(R"({"kind":"text","TEXT":"hoi","extra":[1,2]} {"ignored":1})", 12288);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Kind, "text");
  EXPECT_EQ(e->Text, "hoi");
  EXPECT_EQ(e->X, 0);
  EXPECT_FALSE(decodeEvent(R"({"Kind":"click","X":"0.5"})", 12288));
  EXPECT_FALSE(decodeEvent("[1]", 12288));
  EXPECT_FALSE(decodeEvent("not json", 12288));
}

TEST(Event, NamesAMonitorOnlyWhenItHasOne) {
  event toSecond{"click", 0.5, 0.5, ""};
  toSecond.Monitor = 1;
  EXPECT_EQ(encodeEvent(toSecond), R"({"Kind":"click","X":0.5,"Y":0.5,"Text":"","Monitor":1})");
  struct Case {
    const char* json;
    bool decodes;
    std::optional<std::int64_t> monitor;
  };
  const Case cases[] = {
      {R"({"Kind":"click","X":0.5,"Y":0.5,"Text":""})", true, std::nullopt},
      {R"({"Kind":"click","monitor":2})", true, 2},
      {R"({"Kind":"click","Monitor":null})", true, std::nullopt},
      {R"({"Kind":"click","Monitor":-3})", true, -3},
      {R"({"Kind":"click","Monitor":"1"})", false, std::nullopt},
      {R"({"Kind":"click","Monitor":1.5})", false, std::nullopt},
      {R"({"Kind":"click","Monitor":true})", false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto e = decodeEvent(c.json, 12288);
    ASSERT_EQ(static_cast<bool>(e), c.decodes) << c.json;
    if (e) {
      EXPECT_EQ(e->Monitor, c.monitor) << c.json;
    }
  }
}
