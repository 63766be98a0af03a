/*
 * Checks how an event becomes a pixel, a list of mouse steps or a list of key records. targetPixel
 * scales a position from 0 to 1 over a whole screen or over one monitor's area, while mouseSteps
 * and keyRecords work from the event's kind, its text and, for a wheel, its turn. Apart from the
 * longest text, lists are compared whole, so an extra step or a wrong order fails as well. A kind
 * that a function does not handle gives an empty list, not an error.
 */
#include "screen/input_plan.h"

#include <gtest/gtest.h>

namespace kolibrant {
namespace {

using namespace inputcode;

struct PixelCase {
  ScreenSize screen;
  double x, y;
  Pixel expected;
};

// The factor is the size less one, so that 1 lands on the last column: 1 * 1919 = 1919, where 1 *
// 1920 would be one past it. On a 1x1 screen the factor is 0, and even 1 gives pixel 0.
TEST(TargetPixel, ScalesByTheLastIndexAndCutsTowardsZero) {
  const PixelCase cases[] = {
      {{1920, 1080}, 0.5, 0.5, {959, 539}},    // 959.5 and 539.5 are cut, not rounded
      {{1920, 1080}, 1, 1, {1919, 1079}},      // the last column and row, never past them
      {{1920, 1080}, 0, 0, {0, 0}},
      {{1920, 1080}, 0.25, 0.75, {479, 809}},  // 479.75 and 809.25
      {{7680, 4320}, 1, 1, {7679, 4319}},
      {{1, 1}, 1, 1, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(targetPixel(c.screen, c.x, c.y), c.expected) << c.screen.width << "x" << c.screen.height << " at " << c.x
                                                           << ", " << c.y;
  }
}

// The offset within the monitor is cut first and the corner added after. For the middle of the
// monitor at -1280, 0.5 * 1279 = 639.5 is cut to 639 and gives -641. Adding first would give
// -640.5, which cuts towards zero to -640, one column off.
TEST(TargetPixel, WithinAMonitorCountsFromItsCornerOnTheVirtualScreen) {
  struct Case {
    const char* what;
    MonitorArea monitor;
    double x, y;
    Pixel expected;
  };
  const Case cases[] = {
      {"the primary", {0, 0, 1920, 1080}, 1, 1, {1919, 1079}},
      {"right of the primary, its first pixel", {1920, 0, 1280, 1024}, 0, 0, {1920, 0}},
      {"right of the primary, its last pixel", {1920, 0, 1280, 1024}, 1, 1, {3199, 1023}},
      {"left of the primary, negative", {-1280, 56, 1280, 1024}, 0, 0, {-1280, 56}},
      {"left of the primary, its last column is just left of 0", {-1280, 56, 1280, 1024}, 1, 1, {-1, 1079}},
      {"left of the primary, a middle cut towards its own corner", {-1280, 56, 1280, 1024}, 0.5, 0.5, {-641, 567}},
      {"above the primary", {0, -2160, 3840, 2160}, 0.25, 1, {959, -1}},
  };
  for (const Case& c : cases) EXPECT_EQ(targetPixel(c.monitor, c.x, c.y), c.expected) << c.what;
}

TEST(MouseSteps, EachKindPressesAndReleasesOrTurnsOneNotch) {
  // Written as bare numbers, while the next test expects the same click and notch by name.
  // Together they tie leftDown, leftUp and wheel to these values, so a changed constant shows up.
  EXPECT_EQ(mouseSteps("click"), (std::vector<MouseStep>{{0x0002, 0}, {0x0004, 0}}));
  EXPECT_EQ(mouseSteps("right"), (std::vector<MouseStep>{{0x0008, 0}, {0x0010, 0}}));
  EXPECT_EQ(mouseSteps("up"), (std::vector<MouseStep>{{0x0800, 120}}));
  EXPECT_EQ(mouseSteps("down"), (std::vector<MouseStep>{{0x0800, -120}}));
  for (const char* kind : {"text", "enter", "backspace", "keydown", "keyup", ""}) {
    EXPECT_FALSE(isMouseKind(kind)) << kind;
    EXPECT_TRUE(mouseSteps(kind).empty()) << kind;
  }
}

TEST(MouseSteps, DirectKindsMoveHoldLetGoAndTurnBySteps) {
  const auto wheelBy = [](std::int64_t delta) {
    // The braces fill only kind, position and text; the turn has to be set by itself.
    event e{"wheel", 0.5, 0.5, ""};
    e.Delta = delta;
    return e;
  };
  struct Case {
    const char* what;
    event e;
    std::vector<MouseStep> steps;
  };
  const Case cases[] = {
      {"a move is a move by nothing", {"move", 0.5, 0.5, ""}, {{move, 0}}},
      {"left down", {"press", 0, 0, "left"}, {{leftDown, 0}}},
      {"left up", {"release", 0, 0, "left"}, {{leftUp, 0}}},
      {"right down", {"press", 0, 0, "right"}, {{rightDown, 0}}},
      {"right up", {"release", 0, 0, "right"}, {{rightUp, 0}}},
      {"middle down", {"press", 0, 0, "middle"}, {{0x0020, 0}}},
      {"middle up", {"release", 0, 0, "middle"}, {{0x0040, 0}}},
      {"an unknown button", {"press", 0, 0, "fourth"}, {}},
      {"a smooth turn towards the user", wheelBy(-30), {{wheel, -30}}},
      {"three notches away", wheelBy(360), {{wheel, 360}}},
      {"a plain click keeps its two steps", {"click", 0.5, 0.5, ""}, {{leftDown, 0}, {leftUp, 0}}},
      {"a plain notch keeps its turn", {"down", 0.5, 0.5, ""}, {{wheel, -120}}},
      {"a key is no mouse step", {"keydown", 0, 0, "A"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mouseSteps(c.e), c.steps) << c.what;
    // Being a mouse kind depends on the kind alone. The press of "fourth" yields no steps and
    // still counts as one, so an empty list does not prove that an event was meant for the
    // keyboard.
    EXPECT_EQ(isMouseKind(c.e.Kind), c.e.Kind != "keydown") << c.what;
  }
}

TEST(KeyRecords, ANamedKeyIsOneRecordWithItsExtendedFlag) {
  struct Case {
    event e;
    std::vector<KeyRecord> records;
  };
  // A record is key code, UTF-16 unit and flags; a named key leaves the unit 0. Control and
  // RightControl share code 0x11 and differ only in extendedKey, so losing that flag would turn
  // one into the other. An unknown name gives no record at all.
  const Case cases[] = {
      {{"keydown", 0, 0, "A"}, {{0x41, 0, 0}}},
      {{"keyup", 0, 0, "A"}, {{0x41, 0, keyUp}}},
      {{"keydown", 0, 0, "Tab"}, {{0x09, 0, 0}}},
      {{"keydown", 0, 0, "Delete"}, {{0x2E, 0, extendedKey}}},
      {{"keyup", 0, 0, "Left"}, {{0x25, 0, extendedKey | keyUp}}},
      {{"keydown", 0, 0, "RightControl"}, {{0x11, 0, extendedKey}}},
      {{"keydown", 0, 0, "Control"}, {{0x11, 0, 0}}},
      {{"keyup", 0, 0, "NumEnter"}, {{0x0D, 0, extendedKey | keyUp}}},
      {{"keydown", 0, 0, "Win"}, {{0x5B, 0, extendedKey}}},
      {{"keydown", 0, 0, "F5"}, {{0x74, 0, 0}}},
      {{"keydown", 0, 0, "Hyper"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(keyRecords(c.e), c.records) << c.e.Kind << " " << c.e.Text;
}

// Text leaves the key code 0 and carries the unit instead, with flags 4 for down and 4 | 2 = 6 for
// up. U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
// 0x200, give 0xDE00.
TEST(KeyRecords, TextIsOneDownUpPairPerUtf16Unit) {
  EXPECT_EQ(keyRecords({"text", 0, 0, "é"}), (std::vector<KeyRecord>{{0, 0x00E9, 4}, {0, 0x00E9, 6}}));
  // Outside the basic plane: two pairs, the high surrogate first.
  EXPECT_EQ(keyRecords({"text", 0, 0, "\U0001F600"}),
            (std::vector<KeyRecord>{{0, 0xD83D, 4}, {0, 0xD83D, 6}, {0, 0xDE00, 4}, {0, 0xDE00, 6}}));
  // A malformed byte is typed as U+FFFD rather than dropped or passed on raw.
  EXPECT_EQ(keyRecords({"text", 0, 0, "a\xFF"}),
            (std::vector<KeyRecord>{{0, 'a', 4}, {0, 'a', 6}, {0, 0xFFFD, 4}, {0, 0xFFFD, 6}}));
}

TEST(KeyRecords, TheLongestTextIsOneListOfTwiceItsUnits) {
  std::string text;
  for (int i = 0; i < 256; ++i) text += "\U0001F600";  // 512 units
  event e{"text", 0, 0, text};
  // Ties the case to the validity rule: 512 units is the longest text that valid() accepts, so no
  // valid text needs a longer list than this one.
  ASSERT_TRUE(e.valid());
  auto records = keyRecords(e);
  // 512 units, down and up, make 1024 records. The assertion ends the test on a shorter list,
  // before the indexing below could run past its end.
  ASSERT_EQ(records.size(), 1024u);
  EXPECT_EQ(records[1022], (KeyRecord{0, 0xDE00, unicode}));
  EXPECT_EQ(records[1023], (KeyRecord{0, 0xDE00, unicode | keyUp}));
}

TEST(KeyRecords, EnterAndBackspaceIgnorePositionAndText) {
  EXPECT_EQ(keyRecords({"enter", 0.3, 0.9, "x"}), (std::vector<KeyRecord>{{13, 0, 0}, {13, 0, 2}}));
  EXPECT_EQ(keyRecords({"backspace", 1, 1, "abc"}), (std::vector<KeyRecord>{{8, 0, 0}, {8, 0, 2}}));
  // A click belongs to mouseSteps; its text must not be typed by accident.
  EXPECT_TRUE(keyRecords({"click", 0.5, 0.5, "x"}).empty());
}

}  // namespace
}  // namespace kolibrant
