#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/jpeg.h"
#include "fixtures.h"
#include "session/viewer.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

constexpr int width = 1280, height = 720;

// What our viewer shows for a whole plain frame of `screen`.
Image sharp(const Image& screen) { return *decodeJpeg(encodeJpeg(screen)->view(), PixelOrder::bgra); }

double meanDifference(const Image& a, const Image& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) sum += std::abs(a.pixels[i + c] - b.pixels[i + c]);
  }
  return sum / (3.0 * a.width * a.height);
}

}  // namespace

TEST(ShownSize, AViewerShownLargerAgainGetsTheSharpPictureWithoutWaitingOutAHold) {
  Screen screen(syntheticScreen(width, height));
  std::atomic<int> looks = 0;
  HostParts parts{.capture = [&]() -> Result<Image> {
    ++looks;
    return screen.get();
  }};
  // Held far longer than the viewer waits for an answer: only the wake can end the hold
  // before the request fails.
  parts.timings.frameHold.longest = 60s;
  auto h = startHost(std::move(parts));
  ViewerTimings timings;
  timings.frameWait = 30s;
  timings.frameTimeout = 20s;
  auto v = dial(Context(), h->invite().Address, h->invite().Fingerprint, h->invite().Secret, timings);
  ASSERT_TRUE(v) << v.error().text();
  ASSERT_TRUE((*v)->refresh(Context()));
  // Nothing to wake while the host has not taken a fraction.
  EXPECT_FALSE((*v)->showAt(2));

  screen.set(replaced(screen.get()));
  auto half = (*v)->refresh(Context());
  ASSERT_TRUE(half) << half.error().text();
  ASSERT_TRUE(half->changed);
  EXPECT_EQ(half->picture.width, width);
  EXPECT_EQ(half->picture.height, height);
  const double halfDifference = meanDifference(half->picture, sharp(screen.get()));
  EXPECT_GT(halfDifference, 0.5) << "at half size, blurred at full size";
  EXPECT_LT(halfDifference, 40) << "yet the new screen (the old one differs by some 200)";
  EXPECT_FALSE((*v)->showAt(2)) << "the same size is nothing new";

  auto held = std::async(std::launch::async, [&] { return (*v)->refresh(Context()); });
  // The host looks at the still screen again: the request is being held.
  for (const int before = looks; looks < before + 2;) std::this_thread::yield();
  EXPECT_TRUE((*v)->showAt(1));
  ASSERT_TRUE((*v)->wake(Context()));
  auto woken = held.get();
  ASSERT_TRUE(woken) << woken.error().text();
  EXPECT_FALSE(woken->changed);

  auto larger = (*v)->refresh(Context());
  ASSERT_TRUE(larger) << larger.error().text();
  ASSERT_TRUE(larger->changed);
  EXPECT_EQ(meanDifference(larger->picture, sharp(screen.get())), 0);
}
