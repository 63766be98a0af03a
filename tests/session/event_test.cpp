/*
 * Checks a single event: which field values are valid for its kind, and how it is written to and
 * read from JSON. Decoding looks at the shape only, so an event that decodes can still fail
 * valid() or directValid(), and a caller needs both steps. valid() covers the plain kinds,
 * directValid() those and the direct ones. Monitor and Delta are optional and are written only
 * when set.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <optional>

#include "session/event.h"

using namespace kolibrant;

TEST(Event, ValidityByKind) {
  // Four bytes in UTF-8 but two UTF-16 units, and text is limited to 512 units. The 300 of them
  // make 600 units and are refused, though they are only 300 characters. A malformed byte counts
  // as one unit: 511 + 1 passes, 512 + 1 does not.
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string emoji300;
  for (int i = 0; i < 300; ++i) emoji300 += emoji;
  // Both edges, 0 and 1, belong to the screen. NaN compares false with every number, so a test for
  // "below 0 or above 1" would let it through; the range has to be asked the other way round.
  // Text, enter and backspace ignore the position.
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
  // Member names match in any case, unknown members are skipped, and what follows the first object
  // is not read. A member that is absent keeps its default, here 0 for X.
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
  // Null means the same as no member. A fraction is refused rather than cut to a whole number, but
  // -3 decodes: whether such a monitor exists is not the decoder's question.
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
    // Rows that are meant to fail have no event to look into.
    if (e) {
      EXPECT_EQ(e->Monitor, c.monitor) << c.json;
    }
  }
}

namespace {

// The position defaults to the middle of the screen, so that a row is decided by its turn alone
// unless it gives another position. An empty optional stands for a wheel event that lacks its
// turn.
event withDelta(std::optional<std::int64_t> delta, double x = 0.5, double y = 0.5) {
  event e{"wheel", x, y, ""};
  e.Delta = delta;
  return e;
}

}  // namespace

TEST(Event, DirectKindsByTheirFields) {
  // `direct` is what directValid() must say and `plain` what valid() must say. Plain kinds pass
  // both, direct kinds only the first, and pointing neither. A turn may be 1 to 1200 either way,
  // so 1200 passes, 1201 and -1201 do not, and 0 is no turn. Button and key names are
  // case-sensitive, and keys ignore the position.
  struct Case {
    const char* what;
    event e;
    bool direct;
    bool plain;
  } cases[] = {
      {"a move on the screen", {"move", 0, 1, ""}, true, false},
      {"a move past the edge", {"move", 1.01, 0.5, ""}, false, false},
      {"a move at NaN", {"move", std::nan(""), 0.5, ""}, false, false},
      {"a left press", {"press", 0.2, 0.3, "left"}, true, false},
      {"a middle release", {"release", 1, 1, "middle"}, true, false},
      {"a right press", {"press", 0, 0, "right"}, true, false},
      {"a press of no button", {"press", 0.5, 0.5, ""}, false, false},
      {"a press of a button in another case", {"press", 0.5, 0.5, "Left"}, false, false},
      {"a press off the screen", {"press", -0.1, 0.5, "left"}, false, false},
      {"a wheel notch away", withDelta(120), true, false},
      {"a smooth wheel towards", withDelta(-7), true, false},
      {"the largest wheel turn", withDelta(1200), true, false},
      {"a wheel past the largest turn", withDelta(-1201), false, false},
      {"a wheel past the largest turn away", withDelta(1201), false, false},
      {"a wheel of no turn", withDelta(0), false, false},
      {"a wheel without a turn", withDelta(std::nullopt), false, false},
      {"a wheel off the screen", withDelta(120, 2, 0), false, false},
      {"a key down", {"keydown", 0, 0, "Tab"}, true, false},
      {"a key up far off the screen", {"keyup", 9, -9, "RightControl"}, true, false},
      {"a key that is not in the table", {"keydown", 0, 0, "Hyper"}, false, false},
      {"a key in another case", {"keydown", 0, 0, "tab"}, false, false},
      {"a plain click", {"click", 0.5, 0.5, ""}, true, true},
      {"plain text", {"text", 0, 0, "hoi"}, true, true},
      {"plain Enter", {"enter", 0, 0, ""}, true, true},
      {"pointing", {"point", 0.5, 0.5, ""}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directValid(c.e), c.direct) << c.what;
    EXPECT_EQ(c.e.valid(), c.plain) << c.what;
  }
}

TEST(Event, OnlyTheWheelCarriesItsTurn) {
  EXPECT_EQ(encodeEvent(withDelta(-240)), R"({"Kind":"wheel","X":0.5,"Y":0.5,"Text":"","Delta":-240})");
  event second = withDelta(60);
  second.Monitor = 1;
  // Delta comes after Monitor when both are set; the text is compared byte for byte, so the order
  // matters.
  EXPECT_EQ(encodeEvent(second), R"({"Kind":"wheel","X":0.5,"Y":0.5,"Text":"","Monitor":1,"Delta":60})");
  struct Case {
    const char* json;
    bool decodes;
    std::optional<std::int64_t> delta;
  };
  // The kind decides whether Delta is looked at. The string "120" makes a wheel event fail, yet a
  // click with the same member decodes and leaves Delta empty, as does "up" with a proper number.
  const Case cases[] = {
      {R"({"Kind":"wheel","delta":-30})", true, -30},
      {R"({"Kind":"wheel","Delta":null})", true, std::nullopt},
      {R"({"Kind":"wheel","Delta":"120"})", false, std::nullopt},
      {R"({"Kind":"wheel","Delta":1.5})", false, std::nullopt},
      // Any other kind keeps ignoring the member, whatever it holds, as a plain host does.
      {R"({"Kind":"click","Delta":"120"})", true, std::nullopt},
      {R"({"Kind":"up","Delta":120})", true, std::nullopt},
  };
  for (const Case& c : cases) {
    auto e = decodeEvent(c.json, 12288);
    ASSERT_EQ(static_cast<bool>(e), c.decodes) << c.json;
    if (e) {
      EXPECT_EQ(e->Delta, c.delta) << c.json;
    }
  }
}

TEST(Event, TheKindsThatPutThePointerSomewhere) {
  for (const char* kind : {"click", "right", "up", "down", "move", "press", "release", "wheel"}) {
    EXPECT_TRUE(placesPointer(kind)) << kind;
  }
  // Keys and text act without a position. Kinds are case-sensitive here too, so "Move" is not a
  // move.
  for (const char* kind : {"text", "enter", "backspace", "keydown", "keyup", "point", "Move", ""}) {
    EXPECT_FALSE(placesPointer(kind)) << kind;
  }
}
