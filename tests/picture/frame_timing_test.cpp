#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "session/fixtures.h"
#include "base/pixel_pool.h"
#include "picture/frame_timing.h"
#include "session/viewer.h"
#include "net/wire_extensions.h"

using namespace kolibrant;
using namespace kolibrant::testing;
using std::chrono::microseconds;

TEST(FrameTiming, ReadsTheFrameMetricOfAServerTimingValue) {
  const std::pair<std::string_view, std::optional<microseconds>> cases[] = {
      {"frame;dur=12.5", microseconds(12500)},
      {"FRAME ; DUR = \"3\"", microseconds(3000)},
      {"db;dur=40, frame;desc=\"capture\";dur=0.25", microseconds(250)},
      {"frame;dur=0", microseconds(0)},
      {"frame;dur=86400000", std::chrono::duration_cast<microseconds>(maxFrameCost)},
      {"frame;dur=1e400", std::nullopt},
      {"frame;dur=-1", std::nullopt},
      {"frame;dur=nan", std::nullopt},
      {"frame;dur=12ms", std::nullopt},
      {"frame;dur=", std::nullopt},
      {"frame", std::nullopt},
      {"frames;dur=4", std::nullopt},
      {"db;dur=4", std::nullopt},
      {"", std::nullopt},
      {";;,,=;", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(parseFrameTiming(value), expected) << value;
  const std::string tooLong = "frame;dur=1," + std::string(2000, ' ');
  EXPECT_EQ(parseFrameTiming(tooLong), std::nullopt);
  EXPECT_EQ(parseFrameTiming(formatFrameTiming(microseconds(7349))), microseconds(7300));
}

TEST(FrameMemory, TheSparePixelBuffersGoBackWhenTheSessionEnds) {
  auto h = startHost({.capture = [] { return Result<Image>(syntheticScreen(640, 480)); }});
  auto v = dial(Context(), h->invite().Address, h->invite().Fingerprint, h->invite().Secret);
  ASSERT_TRUE(v) << v.error().text();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE((*v)->refresh(Context()));
  // The sharing side when its session ends, then the helper's when it leaves.
  for (auto end : {std::function<void()>([&] { h->stop(); }), std::function<void()>([&] { (*v)->leave(); })}) {
    { Image spare = Image::uninitialised(640, 480); }
    ASSERT_GT(PixelPool::shared().spareBytes(), 0u);
    end();
    EXPECT_EQ(PixelPool::shared().spareBytes(), 0u);
  }
}

TEST(FrameTiming, EveryFrameAnswerOfTheHostCarriesItsCostAndTheViewerTakesIt) {
  Image screen = syntheticScreen(320, 200);
  std::atomic<bool> change = false;
  // A capture as slow as a large screen's: every answer costs the host at least this.
  constexpr auto captureTakes = std::chrono::milliseconds(40);
  auto h = startHost({.capture = [&]() -> Result<Image> {
    std::this_thread::sleep_for(captureTakes);
    if (change.exchange(false)) std::fill_n(screen.at(40, 40), 64, std::uint8_t(9));
    return screen;
  }});
  auto v = dial(Context(), h->invite().Address, h->invite().Fingerprint, h->invite().Secret);
  ASSERT_TRUE(v) << v.error().text();
  // A whole frame, nothing changed, a change: (paint a change first, changed).
  const std::pair<bool, bool> steps[] = {{false, true}, {false, false}, {true, true}};
  for (auto [paint, changed] : steps) {
    change = paint;
    auto refreshed = (*v)->refresh(Context());
    ASSERT_TRUE(refreshed) << refreshed.error().text();
    EXPECT_EQ(refreshed->changed, changed);
    EXPECT_EQ(refreshed->picture.pixels.empty(), !changed);
    // The share drawn anew: all of a whole frame, none of a 304, one block's for the change.
    if (!paint) {
      EXPECT_EQ(refreshed->share, changed ? 1.0 : 0.0);
    } else {
      EXPECT_GT(refreshed->share, 0.0);
      EXPECT_LT(refreshed->share, 0.1);
    }
    ASSERT_TRUE(refreshed->hostCost.has_value());
    EXPECT_GE(*refreshed->hostCost, captureTakes);
  }
  // A plain request gets the same header: it is information, never a change of answer.
  PinnedClient client = clientFor(*h);
  auto plain = client.send(Context(), "GET", "/frame", bearer(h->session()), {}, frameBodyLimit);
  ASSERT_TRUE(plain) << plain.error().text();
  EXPECT_EQ(plain->status, 200);
  EXPECT_GE(parseFrameTiming(plain->header(serverTimingHeader)).value_or(microseconds(0)), captureTakes)
      << plain->header(serverTimingHeader);
  // A refusal costs the host nothing worth reporting.
  auto refused = client.send(Context(), "GET", "/frame", bearer("wrong"), {}, frameBodyLimit);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(refused->header(serverTimingHeader), "");
}
