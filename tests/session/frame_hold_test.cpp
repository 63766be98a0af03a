#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <mutex>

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

namespace {

// A still screen that gives the rows a look asks for, as the Windows capture does, and
// records how many rows each look took.
struct StripedScreen {
  explicit StripedScreen(Image image) : image(std::move(image)) {}
  std::mutex mu;
  Image image;                          // guarded
  std::optional<RowStripes> lastAsked;  // guarded
  std::vector<int> rowsTakenByLook;     // guarded
  captureFunction function() {
    return [this](const CaptureWish& wish) -> Result<Image> {
      std::lock_guard lock(mu);
      lastAsked = wish.stripes;
      if (!wish.stripes) {
        rowsTakenByLook.push_back(image.height);
        return image;
      }
      Image rows = Image::uninitialised(image.width, rowsTaken(*wish.stripes, image.height));
      int to = 0;
      for (int top = wish.stripes->first; top < image.height; top += wish.stripes->every) {
        for (int y = top; y < std::min(top + wish.stripes->rows, image.height); ++y) {
          std::memcpy(rows.at(0, to++), image.at(0, y), image.stride());
        }
      }
      rowsTakenByLook.push_back(rows.height);
      return rows;
    };
  }
  int looks() {
    std::lock_guard lock(mu);
    return static_cast<int>(rowsTakenByLook.size());
  }
};

// A host with the pointer apart (hidden here), so that its pictures carry none, as our
// viewer asks them; looks at a still screen take stripes.
std::shared_ptr<host> stripedHost(StripedScreen& screen, std::chrono::milliseconds longest) {
  HostParts parts{.capture = screen.function()};
  parts.timings.frameHold.longest = longest;
  parts.timings.frameHold.longestBetween = parts.timings.frameHold.between;
  parts.timings.frameHold.lookSize = StillLookSize{.pixels = 200 * 120 / 8, .stripes = 4};
  auto h = startHost(std::move(parts));
  h->sharePointer({[] { return PointerLook{}; }, [](std::uint64_t) { return std::optional<PointerShape>{}; }});
  return h;
}

}  // namespace

TEST(FrameHold, ARequestForTheFrameFoundStillGoesOnWithStripesAndAnyOtherLooksWhole) {
  StripedScreen screen(syntheticScreen(200, 120));
  auto h = stripedHost(screen, 30ms);
  auto v = joined(*h, viewerTimings(30s, 20s));
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->refresh(Context()));
  for (int i = 0; i < 2; ++i) {
    auto unchanged = v->refresh(Context());
    ASSERT_TRUE(unchanged) << unchanged.error().text();
    EXPECT_FALSE(unchanged->changed);
    EXPECT_TRUE(unchanged->held);
  }
  const int looks = screen.looks();
  // A plain request gets its answer from a whole look at once, whatever it names.
  EXPECT_EQ(call(*h, "GET", "/frame", bearer(v->token())).status, 200);
  std::lock_guard lock(screen.mu);
  const std::vector<int>& rows = screen.rowsTakenByLook;
  ASSERT_EQ(static_cast<int>(rows.size()), looks + 1);
  EXPECT_EQ(rows.back(), 120);
  // The first frame and the first held request's first look were whole; the second held
  // request named the frame found still and took stripes only.
  EXPECT_EQ(std::count(rows.begin(), rows.begin() + looks, 120), 2);
  EXPECT_GT(looks, 4);
}

TEST(FrameHold, AStillScreenIsLookedAtInStripesAndAChangeAnywhereIsFoundWithinTheBound) {
  enum Change { tall, onePixelInTheRowTakenLast };
  for (const Change change : {tall, onePixelInTheRowTakenLast}) {
    SCOPED_TRACE(change);
    StripedScreen screen(syntheticScreen(200, 120));
    auto h = stripedHost(screen, 60s);  // only the change ends the hold
    const int bound = StillLook(StillLookSize{.pixels = 200 * 120 / 8, .stripes = 4}).looksToSeeAll(200, 120);
    ASSERT_GT(bound, 2);
    auto v = joined(*h, viewerTimings(30s, 20s));
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->refresh(Context()));
    auto held = std::async(std::launch::async, [&] { return v->refresh(Context()); });
    while (screen.looks() < 4) std::this_thread::yield();
    int looksBefore = 0;
    {
      std::lock_guard lock(screen.mu);
      ASSERT_TRUE(screen.lastAsked);
      const RowStripes last = *screen.lastAsked;
      looksBefore = static_cast<int>(screen.rowsTakenByLook.size());
      if (change == tall) {
        // Taller than the gap between two stripes: whatever the next look takes sees it.
        for (int y = 40; y < 40 + last.every; ++y) std::fill_n(screen.image.at(100, y), 16, std::uint8_t{7});
      } else {
        // The row just above the stripes taken last is taken last of all in the rotation.
        const int y = (last.first + last.every - 1) % last.every + last.every;
        screen.image.at(150, y)[0] ^= 0x40;
      }
    }
    auto answer = held.get();
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_TRUE(answer->changed);
    std::lock_guard lock(screen.mu);
    const std::vector<int>& rows = screen.rowsTakenByLook;
    // The looks over the still screen took a part of it; the change was then taken whole.
    // (The first frame and the held request's first look are whole.)
    for (int i = 2; i < looksBefore; ++i) EXPECT_LT(rows[i], 120) << i;
    EXPECT_EQ(rows.back(), 120);
    const int glancesAfter = static_cast<int>(rows.size()) - looksBefore - 1;
    if (change == tall) {
      EXPECT_EQ(glancesAfter, 1);
    } else {
      EXPECT_GT(glancesAfter, 1);
      EXPECT_LE(glancesAfter, bound);
    }
  }
}
