/*
 * Follows the program's own windows from their places on the desktop to the picture answers that
 * leave their changes out. OwnLayer turns a place into a rectangle of the monitor being watched,
 * FrameHistory takes such rectangles along with each capture, and keepHeld writes held pixels back
 * over them. The frame tests paint a clock into a synthetic desk and ask in sequence through one
 * Asker, whose tag ties an answer to the one before it. Tile answers are judged by laying them
 * over a one-colour canvas and looking at which pixels changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/jpeg.h"
#include "picture/frame_history.h"
#include "picture/own_layer.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

constexpr int width = 640, height = 360;
// The presence bar at the top centre of the shared screen, and its clock inside it.
constexpr PixelRect bar{160, 0, 320, 36};
constexpr PixelRect clock{300, 8, 48, 20};
// A tile pixel that decoded to exactly 7 in its three colour channels would count as not written,
// so the colours painted in these tests stay well away from it.
constexpr std::uint8_t marker = 7;

// Takes the image by value, so a caller's desk stays as it was. The value fills all four bytes of
// a pixel, alpha too. Nothing is cut here: the rectangle must lie inside the image.
Image painted(Image image, PixelRect r, std::uint8_t value) {
  for (int y = r.y; y < r.y + r.height; ++y) std::fill_n(image.at(r.x, y), r.width * 4, value);
  return image;
}

// The screen with the bar's clock showing `second`.
Image ticking(const Image& desk, int second) { return painted(desk, clock, static_cast<std::uint8_t>(40 + second * 30)); }

// Anything that is neither a 304, tiles nor a JPEG comes back as its status number, so a failed
// comparison shows what arrived instead.
std::string bodyKind(const ServerResponse& r) {
  if (r.status == 304) return "304";
  if (r.contentType == tilesMediaType) return "tiles";
  return r.contentType == "image/jpeg" ? "whole" : std::to_string(r.status);
}

// A helper of the frame history that holds the tag of the last answer.
struct Asker {
  FrameHistory frames;
  std::string tag;
  // Each call names the picture of the call before it through the tag, so the order of calls
  // decides whether an answer can be a 304 or tiles.
  ServerResponse ask(Image capture, std::span<const PixelRect> own) {
    auto answer = frames.answer(std::move(capture), FrameWish{tag, true, 0, true}, own);
    EXPECT_TRUE(answer) << answer.error().text();
    if (!answer) return {};
    // Copied before the response is moved out below. An answer without an etag leaves the earlier
    // tag in force for the next call.
    if (!answer->response.etag.empty()) tag = answer->response.etag;
    return std::move(answer->response);
  }
};

// Which pixels a tile answer wrote: it is laid over a picture of one marker colour.
Image written(const ServerResponse& tiles) {
  Image canvas = Image::blank(width, height);
  canvas = painted(std::move(canvas), PixelRect{0, 0, width, height}, marker);
  auto covered = applyTiles(ByteView(reinterpret_cast<const std::uint8_t*>(tiles.body.data()), tiles.body.size()),
                            canvas);
  EXPECT_TRUE(covered);
  return canvas;
}

// The fourth byte is left out, so a change in alpha alone does not count as written.
bool touched(const Image& canvas, int x, int y) {
  const std::uint8_t* p = canvas.at(x, y);
  return p[0] != marker || p[1] != marker || p[2] != marker;
}

TEST(OwnLayer, PlacesAreGivenInTheMonitorsPixelsAndCutToIt) {
  struct Case {
    const char* name;
    MonitorArea place;
    MonitorArea monitor;
    std::vector<PixelRect> expected;
  };
  // Expected places are relative to the monitor's corner: -1500 - (-1920) = 420. What sticks out
  // is cut: 1800 + 480 = 2280 passes 1920 by 360, leaving 120 columns, and a ring of 48 rows
  // starting at -20 keeps 28.
  const Case cases[] = {
      {"on the primary", {100, 0, 480, 36}, {0, 0, 1920, 1080}, {{100, 0, 480, 36}}},
      {"on a monitor left of the primary", {-1500, 0, 480, 36}, {-1920, 0, 1920, 1080}, {{420, 0, 480, 36}}},
      {"on another monitor than the one seen", {2000, 10, 480, 36}, {0, 0, 1920, 1080}, {}},
      {"across the edge of the one seen", {1800, 10, 480, 36}, {0, 0, 1920, 1080}, {{1800, 10, 120, 36}}},
      {"a ring partly above the top", {50, -20, 48, 48}, {0, 0, 1920, 1080}, {{50, 0, 48, 28}}},
      {"an empty place", {50, 50, 0, 48}, {0, 0, 1920, 1080}, {}},
  };
  for (const Case& c : cases) {
    OwnLayer layer;
    layer.place(OwnWindow::bar, c.place);
    EXPECT_EQ(layer.within(c.monitor), c.expected) << c.name;
    layer.clear(OwnWindow::bar);
    EXPECT_TRUE(layer.within(c.monitor).empty()) << c.name;
  }
}

// Placing a window again replaces its rectangle instead of adding one. The vectors are compared in
// order, so the bar must come before the ring.
TEST(OwnLayer, EachWindowKeepsItsOwnPlace) {
  OwnLayer layer;
  layer.place(OwnWindow::bar, {10, 0, 100, 20});
  layer.place(OwnWindow::ring, {200, 200, 48, 48});
  layer.place(OwnWindow::ring, {300, 300, 48, 48});  // the ring moved
  EXPECT_EQ(layer.within({0, 0, 640, 360}), (std::vector<PixelRect>{{10, 0, 100, 20}, {300, 300, 48, 48}}));
  layer.clear(OwnWindow::bar);
  EXPECT_EQ(layer.within({0, 0, 640, 360}), (std::vector<PixelRect>{{300, 300, 48, 48}}));
}

TEST(OwnLayer, TheBarsClockCostsNoAnswerWhileTheBarStays) {
  const Image desk = syntheticScreen(width, height);
  const std::vector<PixelRect> own = {bar};
  Asker helper;
  EXPECT_EQ(bodyKind(helper.ask(ticking(desk, 0), own)), "whole");
  // The clock is painted 70, 100 and so on up to 190 against 40 in the first picture, so a 304
  // cannot come from the change being too faint to notice.
  for (int second = 1; second <= 5; ++second) {
    EXPECT_EQ(bodyKind(helper.ask(ticking(desk, second), own)), "304") << "second " << second;
  }
  // Once the bar is gone, what changed where it was goes.
  const auto shown = helper.ask(ticking(desk, 6), {});
  ASSERT_EQ(bodyKind(shown), "tiles");
  EXPECT_TRUE(touched(written(shown), clock.x + 1, clock.y + 1));
}

TEST(OwnLayer, TheFirstPictureCarriesTheBarAsCaptured) {
  const Image desk = syntheticScreen(width, height);
  const std::vector<PixelRect> own = {bar};
  Asker helper;
  const auto first = helper.ask(ticking(desk, 3), own);
  ASSERT_EQ(bodyKind(first), "whole");
  auto seen = decodeJpeg(first.jpeg.view(), PixelOrder::rgba);
  ASSERT_TRUE(seen);
  const std::uint8_t* p = seen->at(clock.x + clock.width / 2, clock.y + clock.height / 2);
  // The clock's middle was painted 130. JPEG does not keep values exactly, hence the margin of 12.
  EXPECT_NEAR(p[0], 40 + 3 * 30, 12);
}

TEST(OwnLayer, ARealChangeBesideOrUnderTheBarStillGoes) {
  struct Case {
    const char* name;
    PixelRect change;
    std::vector<std::pair<int, int>> sent;  // pixels the answer writes
  };
  // The bar spans columns 160 to 479 and rows 0 to 35. The first two changes start clear of it at
  // 496 = 31 * 16 and 48 = 3 * 16, on the edges of 16-pixel blocks. The third covers the bar's
  // rows from 16 down, part of the clock included, and its sample points lie left, right and
  // below.
  const Case cases[] = {
      {"beside it", {496, 0, 64, 36}, {{500, 4}, {550, 30}}},
      {"below it", {200, 48, 96, 32}, {{210, 50}, {290, 70}}},
      {"under and around it", {128, 16, 400, 64}, {{140, 20}, {500, 20}, {300, 60}}},
  };
  const Image desk = syntheticScreen(width, height);
  const std::vector<PixelRect> own = {bar};
  for (const Case& c : cases) {
    Asker helper;
    ASSERT_EQ(bodyKind(helper.ask(ticking(desk, 0), own)), "whole") << c.name;
    // The change is painted last, so in the third case it also covers the clock from row 16 down
    // with 250.
    const auto answer = helper.ask(painted(ticking(desk, 1), c.change, 250), own);
    ASSERT_EQ(bodyKind(answer), "tiles") << c.name;
    const Image canvas = written(answer);
    for (auto [x, y] : c.sent) EXPECT_TRUE(touched(canvas, x, y)) << c.name << " at " << x << "," << y;
    // The tiles may reach into the bar, by the blocks they round to or by a change that
    // lies partly under it, but never with a new clock.
    for (int y = clock.y; y < clock.y + clock.height; ++y) {
      for (int x = clock.x; x < clock.x + clock.width; ++x) {
        if (!touched(canvas, x, y)) continue;
        // Only 28 to 52 passes, which is the clock of second 0. Both the new clock at 70 and the
        // change at 250 fall outside.
        EXPECT_NEAR(canvas.at(x, y)[0], 40, 12) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(OwnLayer, KeepHeldCopiesOnlyWithinTheAreas) {
  const Image held = painted(Image::blank(64, 32), PixelRect{0, 0, 64, 32}, 10);
  Image capture = painted(Image::blank(64, 32), PixelRect{0, 0, 64, 32}, 200);
  // The first area covers columns 8 to 15 and rows 4 to 11. The second would run to column 75 and
  // row 43 of a 64 by 32 picture, so only its first 4 by 4 pixels exist.
  const std::vector<PixelRect> areas = {{8, 4, 8, 8}, {60, 28, 16, 16}};
  keepHeld(held, capture, areas);
  EXPECT_EQ(capture.at(8, 4)[0], 10);
  EXPECT_EQ(capture.at(15, 11)[0], 10);
  EXPECT_EQ(capture.at(63, 31)[0], 10);  // the second area, cut to the picture
  // These three lie one column outside an area, where an edge that is off by one would show.
  EXPECT_EQ(capture.at(16, 4)[0], 200);
  EXPECT_EQ(capture.at(7, 11)[0], 200);
  EXPECT_EQ(capture.at(59, 31)[0], 200);
}

}  // namespace
