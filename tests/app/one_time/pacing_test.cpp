// The frame loop's pace: by what changes with our host, the plain pause with any other.
// The helper's pauses are set far longer than a test runs, so a request that comes at
// all shows that nothing made the loop wait for one.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/harness.h"
#include "app/one_time/flows.h"
#include "base/encoding.h"
#include "net/https_server.h"

namespace kolibrant::apptest {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(FramePacer, FollowsTheScreenWithACostAndKeepsThePlainPauseWithout) {
  enum Step { changed, largeChange, unchanged, heldUnchanged, input };
  struct Move {
    Step step;
    milliseconds at;  // when the answer was taken (or the input answered), from the start
    std::optional<milliseconds> pause;
  };
  struct Case {
    const char* what;
    std::optional<microseconds> cost;
    std::vector<Move> moves;
  };
  // Quick for 1 s after an input, a large change, or a change within 0.5 s of the last
  // change or input; otherwise, and after that, 25, 50, 100 and 200 ms; never under 2 ms.
  const Case cases[] = {
      {"a host that reports no cost",
       std::nullopt,
       {{changed, 0ms, 200ms}, {unchanged, 10ms, 200ms}, {input, 20ms, std::nullopt}, {unchanged, 30ms, 200ms}}},
      {"a cheap host",
       microseconds(3000),
       {{changed, 0ms, 3ms},
        {unchanged, 10ms, 25ms},
        {unchanged, 60ms, 50ms},
        {changed, 100ms, 3ms},
        {unchanged, 150ms, 25ms},
        {unchanged, 1099ms, 25ms},
        {unchanged, 1100ms, 25ms},
        {unchanged, 1150ms, 50ms},
        {unchanged, 1250ms, 100ms},
        {unchanged, 1400ms, 200ms},
        {unchanged, 1600ms, 200ms},
        {changed, 2600ms, 3ms},
        {unchanged, 2610ms, 25ms},
        {unchanged, 2650ms, 50ms},
        {input, 2700ms, 3ms},
        {unchanged, 3699ms, 25ms},
        {unchanged, 3700ms, 25ms},
        {unchanged, 3760ms, 50ms}}},
      {"a clock that ticks each second stays paced as a still screen",
       microseconds(3000),
       {{changed, 0ms, 3ms},
        {unchanged, 10ms, 25ms},
        {unchanged, 40ms, 50ms},
        {changed, 1000ms, 3ms},
        {unchanged, 1010ms, 25ms},
        {unchanged, 1040ms, 50ms},
        {changed, 2000ms, 3ms},
        {unchanged, 2010ms, 25ms}}},
      {"a large change now and then keeps the pace quick for a while after it",
       microseconds(3000),
       {{largeChange, 0ms, 3ms},
        {unchanged, 10ms, 25ms},
        {unchanged, 40ms, 25ms},
        {unchanged, 999ms, 25ms},
        {unchanged, 1000ms, 25ms},
        {unchanged, 1030ms, 50ms},
        {largeChange, 2000ms, 3ms},
        {unchanged, 2600ms, 25ms},
        {changed, 4000ms, 3ms},
        {unchanged, 4010ms, 25ms},
        {unchanged, 4040ms, 50ms}}},
      {"a screen still from the first answer", microseconds(3000), {{unchanged, 0ms, 25ms}, {unchanged, 30ms, 50ms}}},
      {"a costly host",
       microseconds(80000),
       {{changed, 0ms, 80ms},
        {unchanged, 100ms, 80ms},
        {unchanged, 200ms, 80ms},
        {unchanged, 300ms, 100ms},
        {input, 400ms, 80ms},
        {unchanged, 500ms, 80ms},
        {unchanged, 1400ms, 80ms},
        {unchanged, 1500ms, 80ms},
        {unchanged, 1600ms, 100ms}}},
      {"a host that claims its answers cost nothing is held to this side's floor",
       microseconds(0),
       {{largeChange, 0ms, 2ms}, {changed, 10ms, 2ms}, {input, 20ms, 2ms}, {unchanged, 30ms, 25ms}}},
      {"a host that held the request over a still screen is asked again at its cost",
       microseconds(3000),
       {{changed, 0ms, 3ms},
        {heldUnchanged, 1500ms, 3ms},
        {heldUnchanged, 3000ms, 3ms},
        {unchanged, 3010ms, 25ms},
        {heldUnchanged, 4510ms, 3ms}}},
      {"a host costlier than the pause",
       microseconds(300000),
       {{changed, 0ms, 300ms}, {unchanged, 400ms, 300ms}, {unchanged, 1500ms, 300ms}}},
  };
  const Clock::time_point start = Clock::now();
  for (const Case& c : cases) {
    FramePacer pacer(200ms, 25ms, 1000ms, 2ms);
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      const Move& m = c.moves[i];
      std::optional<Clock::duration> pause =
          m.step == input ? pacer.afterInput(start + m.at) : pacer.afterAnswer(m.step == changed        ? 0.01
                                                                     : m.step == largeChange ? FramePacer::largeChange
                                                                                             : 0.0,
                                                     c.cost, start + m.at, m.step == heldUnchanged);
      EXPECT_EQ(pause, m.pause) << c.what << ", step " << i;
    }
  }
}

// A capture function whose picture is new on every call (a line drawn a pixel further
// down each time) when `moving`, and that counts its calls: one call is one frame request.
struct CountedScreen {
  explicit CountedScreen(bool moving) : moving(moving) {}
  captureFunction function() {
    return [this]() -> Result<Image> {
      int n = calls.fetch_add(1);
      Image image = testing::syntheticScreen(320, 200);
      if (moving) std::fill_n(image.at(0, n % 200), 320 * 4, std::uint8_t(0));
      return image;
    };
  }
  const bool moving;
  std::atomic<int> calls = 0;
};

AppTimings longPauses() {
  AppTimings timings = fastAppTimings();
  timings.framePause = 60s;
  timings.firstPause = 60s;
  // The viewer's own pause is watched here, not the host's hold over a still screen.
  timings.viewer.frameWait = 0s;
  return timings;
}

// A helper with long pauses viewing a pc with control, all allowed.
struct Viewing {
  explicit Viewing(bool moving) : screen(moving) {
    shared = &d.add(fastAppTimings(), screen.function());
    helper = &d.add(longPauses());
    shared->controls.select(idMode, 1);
    shared->app->action(idShare);
    helper->controls.type(idCode, shared->controls.text(idShowCode));
    helper->app->action(idConnect);
    EXPECT_TRUE(d.until([&] { return shared->state().pendingQuestion != nullptr; }));
    shared->app->action(idAllow);
    EXPECT_TRUE(d.until([&] { return helper->state().lastFrame != nullptr; }));
  }
  CountedScreen screen;
  Driver d;
  Side* shared;
  Side* helper;
};

TEST(ViewingPace, AChangingScreenIsFetchedWithoutThePause) {
  Viewing v(true);
  ASSERT_TRUE(v.helper->state().lastFrame);
  const auto first = v.helper->state().lastFrame;
  EXPECT_TRUE(v.d.until([&] { return v.screen.calls >= 6; }, 10s)) << v.screen.calls;
  EXPECT_TRUE(v.d.until([&] { return v.helper->state().lastFrame != first; }));
}

TEST(ViewingPace, AStillScreenWaitsIsNotRepaintedAndInputCutsThePauseShort) {
  Viewing v(false);
  ASSERT_TRUE(v.helper->state().lastFrame);
  // The first picture is a change, so the second request follows at once; its answer is
  // unchanged, and then the (long) pause holds.
  ASSERT_TRUE(v.d.until([&] { return v.screen.calls >= 2; }));
  const auto shown = v.helper->state().lastFrame;
  const int invalidations = v.helper->window.invalidations;
  v.d.runFor(300ms);
  EXPECT_EQ(v.screen.calls, 2);
  EXPECT_EQ(v.helper->state().lastFrame, shown);
  EXPECT_EQ(v.helper->window.invalidations, invalidations);

  v.helper->app->action(idEnter);
  ASSERT_TRUE(v.d.until([&] { return v.shared->input.events().size() == 1; }));
  EXPECT_TRUE(v.d.until([&] { return v.screen.calls >= 3; }, 10s));
  v.d.runFor(100ms);
  EXPECT_EQ(v.helper->state().lastFrame, shown);
}

// A pc that speaks only the plain protocol: whole frames, new every time, no reported
// cost, no tags; it counts what it is asked.
struct PlainHost {
  PlainHost() {
    auto started = HttpsServer::start(
        "127.0.0.1", 0, testing::testCertificate().certificate, ServerLimits{},
        [this](ServerRequest& r) {
          if (r.path == "/join") {
            ServerResponse join;
            join.body = R"({"Token":")" + urlBase64Encode(Bytes(24, 1)) + R"(","Control":true})";
            return join;
          }
          if (r.path == "/frame") {
            int n;
            {
              std::lock_guard lock(mu);
              n = static_cast<int>(asked.size());
              asked.push_back(Clock::now());
            }
            Image image = testing::syntheticScreen(64, 48);
            std::fill_n(image.at(0, n % 48), 64 * 4, std::uint8_t(0));
            ServerResponse frame;
            frame.contentType = "image/jpeg";
            frame.jpeg = std::move(*encodeJpeg(image));
            return frame;
          }
          if (r.path == "/input") ++inputs;
          return ServerResponse::empty(204);
        },
        {});
    EXPECT_TRUE(started) << started.error().text();
    server = std::move(*started);
  }
  std::string code() const {
    return Invite{server->localAddress(), testing::testCertificate().fingerprint, urlBase64Encode(Bytes(24, 2))}
        .String();
  }
  int frames() {
    std::lock_guard lock(mu);
    return static_cast<int>(asked.size());
  }
  std::mutex mu;
  std::vector<Clock::time_point> asked;  // guarded: when each frame request came
  std::atomic<int> inputs = 0;
  std::unique_ptr<HttpsServer> server;
};

TEST(ViewingPace, APlainHostGetsThePauseAfterEveryFrameInputOrNot) {
  PlainHost plain;
  AppTimings timings = fastAppTimings();
  timings.framePause = 400ms;
  timings.firstPause = 1ms;
  Driver d;
  Side& helper = d.add(timings);
  helper.controls.type(idCode, plain.code());
  helper.app->action(idConnect);
  ASSERT_TRUE(d.until([&] { return helper.state().lastFrame != nullptr; }));
  // Input right away, and again while the next pause runs: neither brings a frame sooner.
  helper.app->action(idEnter);
  ASSERT_TRUE(d.until([&] { return plain.inputs == 1; }));
  ASSERT_TRUE(d.until([&] { return plain.frames() == 2; }));
  helper.app->action(idBackspace);
  ASSERT_TRUE(d.until([&] { return plain.inputs == 2; }));
  ASSERT_TRUE(d.until([&] { return plain.frames() >= 3; }));
  std::lock_guard lock(plain.mu);
  for (std::size_t i = 1; i < plain.asked.size(); ++i) {
    EXPECT_GE(plain.asked[i] - plain.asked[i - 1], timings.framePause) << i;
  }
}

}  // namespace
}  // namespace kolibrant::apptest
