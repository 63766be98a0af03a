#include <atomic>
#include <future>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "picture/frame_timing.h"
#include "session/viewer.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

// A still screen that counts its captures, so that a test sees the host look again.
struct CountedScreen {
  Screen screen{syntheticScreen(96, 64)};
  std::atomic<int> captures = 0;
  captureFunction function() {
    return [this]() -> Result<Image> {
      ++captures;
      return screen.get();
    };
  }
};

ViewerTimings viewerTimings(std::chrono::seconds wait, std::chrono::milliseconds frameTimeout = 9s) {
  ViewerTimings t;
  t.frameWait = wait;
  t.frameTimeout = frameTimeout;
  return t;
}

std::shared_ptr<viewer> joined(const host& h, ViewerTimings timings) {
  auto v = dial(Context(), h.invite().Address, h.invite().Fingerprint, h.invite().Secret, timings);
  EXPECT_TRUE(v) << errorText(v);
  return v ? *v : nullptr;
}

}  // namespace

TEST(FrameHold, AStillScreenIsHeldAndLookedAtAgainOnlyWhenAsked) {
  struct Case {
    std::chrono::seconds wait;
    bool held;
  };
  for (const Case c : {Case{0s, false}, Case{1s, true}}) {
    SCOPED_TRACE(c.wait.count());
    CountedScreen still;
    HostParts parts{.capture = still.function()};
    parts.timings.frameHold.longest = 100ms;
    auto h = startHost(std::move(parts));
    auto v = joined(*h, viewerTimings(c.wait));
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->refresh(Context()));  // a whole frame is never held
    EXPECT_EQ(still.captures, 1);
    auto unchanged = v->refresh(Context());
    ASSERT_TRUE(unchanged) << unchanged.error().text();
    EXPECT_FALSE(unchanged->changed);
    EXPECT_EQ(unchanged->held, c.held);
    // A plain request is answered from one look; a held one looks again until its time is up.
    if (c.held) {
      EXPECT_GT(still.captures, 2);
    } else {
      EXPECT_EQ(still.captures, 2);
    }
  }
}

TEST(FrameHold, AChangeDuringTheHoldIsTheAnswer) {
  CountedScreen screen;
  HostParts parts{.capture = screen.function()};
  parts.timings.frameHold.longest = 60s;  // longer than the viewer would wait: only the change ends it
  auto h = startHost(std::move(parts));
  auto v = joined(*h, viewerTimings(30s, 20s));
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->refresh(Context()));
  auto held = std::async(std::launch::async, [&] { return v->refresh(Context()); });
  while (screen.captures < 3) std::this_thread::yield();
  Image changed = screen.screen.get();
  std::fill_n(changed.at(10, 10), 16, std::uint8_t{7});
  screen.screen.set(changed);
  auto answer = held.get();
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_TRUE(answer->changed);
  EXPECT_TRUE(answer->held);
  ASSERT_TRUE(answer->hostCost);
  // The reported cost is the last look's: the viewer must not pause for the time held.
  EXPECT_LT(*answer->hostCost, maxFrameCost);
}

// The hold is longer than the viewer waits: unless the event ends it, the request fails
// with a time-out.
TEST(FrameHold, AStopALeaveOrASecondRequestEndsTheHoldAtOnce) {
  enum End { stop, leave, secondRequest };
  for (const End end : {stop, leave, secondRequest}) {
    SCOPED_TRACE(end);
    CountedScreen still;
    HostParts parts{.capture = still.function()};
    parts.timings.frameHold.longest = 60s;
    auto h = startHost(std::move(parts));
    auto v = joined(*h, viewerTimings(30s, 5s));
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->refresh(Context()));
    auto held = std::async(std::launch::async, [&] { return v->refresh(Context()); });
    while (still.captures < 3) std::this_thread::yield();
    if (end == stop) {
      h->stop();
    } else if (end == leave) {
      EXPECT_EQ(call(*h, "POST", "/leave", bearer(v->token())).status, 204);
    } else {
      EXPECT_EQ(call(*h, "GET", "/frame", bearer(v->token())).status, 429);
    }
    auto answer = held.get();
    // An answer that the stop or the leave drops with the connection is never waited for.
    if (answer) {
      EXPECT_FALSE(answer->changed);
    } else {
      EXPECT_NE(end, secondRequest);
      EXPECT_FALSE(answer.error().is(ErrorKind::timeout)) << answer.error().text();
    }
  }
}
