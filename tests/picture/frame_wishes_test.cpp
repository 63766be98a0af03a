#include <gtest/gtest.h>

#include <mutex>

#include "net/wire_extensions.h"
#include "picture/frame_tiles.h"
#include "picture/shown_scale.h"
#include "session/fixtures.h"
#include "session/viewer.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

// A still desktop with a pointer-sized dark shape drawn in where a capture is asked for
// the pointer; records what each capture was asked.
struct PointerScreen {
  // The returned function holds a bare pointer to this object, so the screen must outlive the
  // host; the tests declare it first for that reason.
  captureFunction function() {
    return [this](const CaptureWish& wish) -> Result<Image> {
      std::lock_guard lock(mu);
      wishes.push_back(wish.pointer);
      Image image = desktop;
      if (wish.pointer) {
        for (int y = at.second; y < at.second + 19; ++y) std::fill_n(image.at(at.first, y), 12 * 4, std::uint8_t(0));
      }
      return image;
    };
  }
  // Empties the log as it reads it, so each check sees just the captures since the previous one.
  std::vector<bool> asked() {
    std::lock_guard lock(mu);
    return std::exchange(wishes, {});
  }
  const Image desktop = syntheticScreen(640, 400);
  std::mutex mu;
  std::pair<int, int> at{100, 100};  // guarded
  std::vector<bool> wishes;          // guarded
};

// The mean of red, green and blue over the pointer-sized box at (x, y), in either order.
double meanAt(const Image& image, std::pair<int, int> at) {
  double sum = 0;
  for (int y = at.second; y < at.second + 19; ++y) {
    for (int x = at.first; x < at.first + 12; ++x) sum += image.at(x, y)[0] + image.at(x, y)[1] + image.at(x, y)[2];
  }
  return sum / (12 * 19 * 3);
}

}  // namespace

TEST(FrameWishes, OurViewerAsksForThePointerAndOnlyAPreferenceBringsIt) {
  PointerScreen screen;
  auto h = startHost({.capture = screen.function()});
  auto v = dial(Context(), h->invite().Address, h->invite().Fingerprint, h->invite().Secret);
  ASSERT_TRUE(v) << v.error().text();
  ASSERT_TRUE((*v)->refresh(Context()));
  // Exactly one entry: joining took no capture, and the refresh took one.
  EXPECT_EQ(screen.asked(), std::vector<bool>{true});

  PinnedClient client = clientFor(*h);
  struct Case {
    const char* prefer;
    bool pointer;
  };
  // The name must match whole but in any case: "pointers" does not count, while a value or
  // parameter after "pointer" changes nothing.
  for (const Case& c : {Case{"", false}, Case{"respond-async, POINTER", true}, Case{"pointers, lighter=2", false},
                        Case{"pointer=1;x", true}}) {
    std::vector<HeaderField> headers;
    if (*c.prefer) headers.push_back({preferHeader, c.prefer});
    auto reply = client.send(Context(), "GET", "/frame", bearer(h->session()), {}, frameBodyLimit, headers);
    ASSERT_TRUE(reply) << reply.error().text();
    EXPECT_EQ(reply->status, 200) << c.prefer;
    EXPECT_EQ(screen.asked(), std::vector<bool>{c.pointer}) << c.prefer;
    EXPECT_EQ(reply->header(preferenceAppliedHeader), c.pointer ? "pointer" : "") << c.prefer;
  }
}

TEST(FrameWishes, APointerMovingOverAStillScreenCostsTilesNotAFrame) {
  PointerScreen screen;
  auto h = startHost({.capture = screen.function()});
  PinnedClient client = clientFor(*h);
  const std::string token = admit(*h);
  const std::string accept = "image/jpeg, " + std::string(tilesMediaType);
  std::string tag;
  Image shown;
  // The shape moves 40 right and 24 down each step, more than its 12 by 19 pixels, so its old and
  // new places never overlap.
  for (int step = 0; step < 4; ++step) {
    {
      // Released before the request goes out, because the capture that answers it takes the same
      // mutex.
      std::lock_guard lock(screen.mu);
      screen.at = {100 + step * 40, 100 + step * 24};
    }
    std::vector<HeaderField> headers = {{"Accept", accept}, {preferHeader, "pointer"}};
    if (!tag.empty()) headers.push_back({"If-None-Match", tag});
    auto reply = client.send(Context(), "GET", "/frame", bearer(token), {}, frameBodyLimit, headers);
    ASSERT_TRUE(reply) << reply.error().text();
    ASSERT_EQ(reply->status, 200) << step;
    // Naming the latest tag next time makes the host's tiles fit the picture held in `shown`.
    tag = reply->etag;
    if (step == 0) {
      shown = *decodeJpeg(reply->body, PixelOrder::bgra);
      continue;
    }
    EXPECT_EQ(reply->contentType, tilesMediaType) << step;
    ASSERT_TRUE(applyTiles(reply->body, shown)) << step;
    // The shape shows at its new place, and its old place is desktop again.
    EXPECT_LT(meanAt(shown, screen.at), 40) << step;
    const std::pair<int, int> before{100 + (step - 1) * 40, 100 + (step - 1) * 24};
    // Both pictures may differ in channel order, which a mean over all three colours ignores; the
    // margin of 12 leaves room for JPEG loss.
    EXPECT_NEAR(meanAt(shown, before), meanAt(screen.desktop, before), 12) << step;
  }
}

TEST(FrameWishes, TheShownFractionIsBounded) {
  struct Case {
    const char* prefer;
    int shown;
  } cases[] = {{"", 1},          {"shown", 1},     {"shown=1", 1}, {"shown=2", 2}, {"pointer, SHOWN=2", 2},
               {"shown=3", 2},   {"shown=0", 1},   {"shown=-2", 1}, {"shown=1.5", 1}, {"shown=99999999999999999999", 2},
               {"shown=\"2\"", 2}, {"shown=two", 1}};
  // Numbers above 2 come down to 2, even one far too large for an int; zero, negatives, fractions,
  // words and a missing value give 1.
  for (const Case& c : cases) EXPECT_EQ(shownOf(parsePreferences(c.prefer)), c.shown) << c.prefer;
}

TEST(FrameWishes, AViewerAsksForHalfSizeOnlyWhereItDrawsAtHalfOrSmallerBothWays) {
  // Exactly half, 1920 by 1080 of 3840 by 2160, still counts, but one pixel more in either
  // direction gives 1. A size of zero, drawn or received, also gives 1.
  struct Case {
    int width, height, drawnWidth, drawnHeight;
    int shown;
  } cases[] = {{3840, 2160, 1600, 900, 2},  {3840, 2160, 1920, 1080, 2}, {3840, 2160, 1921, 1080, 1},
               {3840, 2160, 1920, 1081, 1}, {3840, 2160, 3840, 2160, 1}, {1920, 1080, 1200, 675, 1},
               {1920, 1080, 0, 0, 1},       {0, 0, 10, 10, 1},           {1920, 1080, 7680, 4320, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(shownFraction(c.width, c.height, c.drawnWidth, c.drawnHeight), c.shown)
        << c.width << "x" << c.height << " drawn at " << c.drawnWidth << "x" << c.drawnHeight;
  }
}
