// The frame loop's pace: by what changes with our host, the plain pause with any other.
// The helper's pauses are set far longer than a test runs, so a request that comes at
// all shows that nothing made the loop wait for one.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/flows.h"
#include "base/encoding.h"
#include "harness.h"
#include "session/https_server.h"

namespace kolibrant::apptest {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(FramePacer, FollowsTheScreenWithACostAndKeepsThePlainPauseWithout) {
  enum Step { changed, unchanged, input };
  struct Case {
    const char* what;
    std::optional<microseconds> cost;
    std::vector<std::pair<Step, std::optional<milliseconds>>> steps;
  };
  const Case cases[] = {
      {"a host that reports no cost",
       std::nullopt,
       {{changed, 200ms}, {unchanged, 200ms}, {unchanged, 200ms}, {input, std::nullopt}, {unchanged, 200ms}}},
      {"a cheap host",
       microseconds(3000),
       {{changed, 3ms},
        {unchanged, 25ms},
        {unchanged, 50ms},
        {unchanged, 100ms},
        {unchanged, 200ms},
        {unchanged, 200ms},
        {changed, 3ms},
        {unchanged, 25ms},
        {unchanged, 50ms},
        {input, 3ms},
        {unchanged, 25ms}}},
      {"a costly host",
       microseconds(80000),
       {{changed, 80ms}, {unchanged, 80ms}, {unchanged, 80ms}, {unchanged, 100ms}, {input, 80ms}, {unchanged, 80ms}}},
      {"a host costlier than the pause", microseconds(300000), {{changed, 300ms}, {unchanged, 300ms}}},
  };
  for (const Case& c : cases) {
    FramePacer pacer(200ms, 25ms);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto& [step, expected] = c.steps[i];
      std::optional<Clock::duration> pause =
          step == input ? pacer.afterInput() : pacer.afterAnswer(step == changed, c.cost);
      EXPECT_EQ(pause, expected) << c.what << ", step " << i;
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
