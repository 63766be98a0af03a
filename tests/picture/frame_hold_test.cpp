/*
 * Checks the calculations behind a held frame answer: the wait a viewer may ask for, the pause
 * between two looks at the screen, and the timing text that carries frame cost and time held. No
 * real clock or screen is involved.
 */
#include <gtest/gtest.h>

#include "net/wire_extensions.h"
#include "picture/frame_hold.h"
#include "picture/frame_timing.h"

using namespace kolibrant;
using namespace std::chrono_literals;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(FrameHold, TheWaitAskedIsWholeSecondsAtMostTheHostsLongest) {
  const std::pair<std::string_view, std::optional<milliseconds>> cases[] = {
      {"wait=1", 1000ms},
      {"pointer, wait=\"1\"", 1000ms},
      {"wait=2", 1500ms},
      {"WAIT=0003", 1500ms},
      {"wait=9999", 1500ms},
      {"wait=99999", std::nullopt},
      {"wait=0", std::nullopt},
      {"wait", std::nullopt},
      {"wait=1.5", std::nullopt},
      {"wait=-1", std::nullopt},
      {"wait=1s", std::nullopt},
      {"waits=1", std::nullopt},
      {"", std::nullopt},
  };
  // A wait above the host's longest is cut to it, as 2 s to 1500 ms, but 99999 counts as no wait
  // at all.
  for (const auto& [prefer, expected] : cases) {
    EXPECT_EQ(waitOf(parsePreferences(prefer), 1500ms), expected) << prefer;
  }
  // A host that holds nothing answers at once whatever is asked.
  EXPECT_EQ(waitOf(parsePreferences("wait=2"), 0ms), std::nullopt);
}

TEST(FrameHold, ALookThatCostsMoreSpacesTheNextOneOut) {
  // 40 to 200 ms between looks, looking at most 10 % of the time once the screen has been
  // still for a second.
  HoldTimings timings;
  struct Case {
    microseconds cost;
    milliseconds sinceChange;
    milliseconds pause;
  };
  const Case cases[] = {
      {0us, 5s, 40ms},   {2ms, 5s, 40ms},    {4ms, 5s, 40ms},    {10ms, 5s, 90ms},  {20ms, 5s, 180ms},
      {50ms, 5s, 200ms}, {2000ms, 5s, 200ms}, {20ms, 999ms, 40ms}, {20ms, 1s, 180ms}, {50ms, 0ms, 40ms},
  };
  for (const Case& c : cases) {
    // At 10 % the pause is nine times the cost, kept within 40 and 200 ms: 10 ms gives 90, 4 ms
    // gives 36 and so 40. Before a full second of stillness it stays at 40.
    EXPECT_EQ(pauseAfterLook(c.cost, c.sinceChange, timings), c.pause)
        << c.cost.count() << " " << c.sinceChange.count();
  }
  timings.lookPercent = 50;
  EXPECT_EQ(pauseAfterLook(100ms, 5s, timings), 100ms);
}

TEST(FrameHold, TheTimeHeldTravelsBesideTheFramesCost) {
  const std::string both = formatFrameTiming(2500us, 840ms);
  EXPECT_EQ(both, "frame;dur=2.5, hold;dur=840.0");
  EXPECT_EQ(parseFrameTiming(both), 2500us);
  EXPECT_EQ(parseHoldTiming(both), microseconds(840ms));
  EXPECT_EQ(parseHoldTiming(formatFrameTiming(2500us)), std::nullopt);
  // A time over the limit, here 24 hours, is cut to maxHoldTime and not refused.
  EXPECT_EQ(parseHoldTiming("hold;dur=86400000"), microseconds(maxHoldTime));
  EXPECT_EQ(parseHoldTiming("hold;dur=x"), std::nullopt);
}
