#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include "base/jpeg.h"
#include "picture/frame_history.h"
#include "picture/frame_tiles.h"
#include "picture/scroll_match.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

constexpr int lineHeight = 20;

// A grey desktop with a white page at (40, 32) of 480 x 320 showing a long text from its
// line `first` on: dark strokes that differ from line to line, as prose does.
Image page(int first) {
  Image image = Image::blank(640, 400, PixelOrder::bgra);
  std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{160});
  for (int y = 32; y < 352; ++y) std::fill_n(image.at(40, y), 480 * 4, std::uint8_t{255});
  for (int row = 0; row < 320 / lineHeight; ++row) {
    const int line = first + row;
    for (int glyph = 0; glyph < 50 - line * 7 % 13; ++glyph) {
      const int n = line * 61 + glyph * 7;
      const int x = 48 + glyph * 9, y = 32 + row * lineHeight + 3;
      for (int dy = 0; dy < 14; ++dy) {
        for (int dx = 0; dx < 8; ++dx) {
          if ((dx == 1 && dy > 1) || dy == 2 + n % 11 || (n % 3 != 0 && dx == 6 && dy > 3)) {
            std::fill_n(image.at(x + dx, y + dy), 4, std::uint8_t{20});
          }
        }
      }
    }
  }
  return image;
}

Image wholeFrame(const Image& screen) { return *decodeJpeg(encodeJpeg(screen)->view(), PixelOrder::bgra); }

PixelRect bounds(const std::vector<PixelRect>& regions) {
  int left = 1 << 20, top = left, right = 0, bottom = 0;
  for (const PixelRect& r : regions) {
    left = std::min(left, r.x), top = std::min(top, r.y);
    right = std::max(right, r.x + r.width), bottom = std::max(bottom, r.y + r.height);
  }
  return {left, top, right - left, bottom - top};
}

}  // namespace

TEST(Scroll, APageThatScrolledIsFoundAsAMoveAndNothingElseIs) {
  const Image before = page(0);
  Image grey = before;
  for (int y = 32; y < 352; ++y) std::fill_n(grey.at(40, y), 480 * 4, std::uint8_t{200});
  struct Case {
    const char* what;
    Image after;
    std::optional<int> shift;  // rows the page's content went up; none for no move
  } cases[] = {
      {"three lines down the text", page(3), 3 * lineHeight},
      {"one line back up", page(-1), -lineHeight},
      {"another text", page(40), std::nullopt},
      {"the page painted over", grey, std::nullopt},
  };
  for (const auto& c : cases) {
    auto regions = changedRegions(before, c.after);
    ASSERT_TRUE(regions && !regions->empty()) << c.what;
    const auto move = findScroll(before, c.after, bounds(*regions));
    ASSERT_EQ(move.has_value(), c.shift.has_value()) << c.what;
    if (!move) continue;
    EXPECT_EQ(move->from.y - move->toY, *c.shift) << c.what;
    // What it moves is exactly where it lands, and nearly all of the page.
    Image moved = before;
    applyMove(moved, *move);
    for (int y = move->toY; y < move->toY + move->from.height; ++y) {
      ASSERT_TRUE(std::equal(moved.at(move->toX, y), moved.at(move->toX + move->from.width, y), c.after.at(move->toX, y)))
          << c.what << " row " << y;
    }
    EXPECT_GE(move->from.height, 320 - std::abs(*c.shift) - lineHeight) << c.what;
  }
}

TEST(Scroll, TheHostSendsAScrollAsAMoveAndWhatCameIntoView) {
  FrameHistory history;
  const Image before = page(0), after = page(3);
  FrameWish wish{.tilesAccepted = true, .knownTables = true, .moves = true};
  auto first = history.answer(before, wish);
  ASSERT_TRUE(first);
  const std::string tag = first->response.etag;
  Image shown = wholeFrame(before);

  FrameHistory plainHistory;
  FrameWish plain = wish;
  plain.moves = false;
  ASSERT_TRUE(plainHistory.answer(before, plain));
  plain.ifNoneMatch = wish.ifNoneMatch = tag;
  auto withoutMoves = plainHistory.answer(after, plain);
  auto scrolled = history.answer(after, wish);
  ASSERT_TRUE(scrolled && withoutMoves);
  const std::string& body = scrolled->response.body;
  ASSERT_EQ(body.substr(0, 5), std::string("KTIL\x04", 5));
  // Three lines came into view out of sixteen; without the move most of the screen
  // changed, which goes as a whole frame.
  const std::size_t plainBytes = withoutMoves->response.body.size() + withoutMoves->response.jpeg.view().size();
  EXPECT_LT(body.size() * 3, plainBytes) << body.size() << " against " << plainBytes;

  // Laid over what the helper holds, it gives the new page: what moved as the helper had
  // it, the rest as a whole frame of the new screen.
  ASSERT_TRUE(applyTiles(asBytes(body), shown));
  auto regions = changedRegions(shown, wholeFrame(after));
  ASSERT_TRUE(regions);
  long long differing = 0;
  for (const PixelRect& r : *regions) differing += static_cast<long long>(r.width) * r.height;
  // JPEG's own error on pixels that moved by a line height that is no multiple of its blocks.
  const Image expected = wholeFrame(after);
  int worst = 0;
  for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
    worst = std::max(worst, std::abs(shown.pixels[i] - expected.pixels[i]));
  }
  EXPECT_LT(worst, 64) << differing;
}

TEST(Scroll, BlurredCellsGoWhereTheirPixelsGo) {
  static_assert(jpegBlock == 16);
  BlockSet blurred(128, 128);
  blurred.add({0, 64, 16, 16});   // goes up into two cells; its own is filled only in part
  blurred.add({112, 0, 16, 16});  // outside the move: stays
  blurred.add({32, 16, 16, 16});  // filled whole with sharp pixels: sharp
  // The left half from row 64 on goes up by 56 rows.
  blurred.follow(AreaMove{{0, 64, 64, 64}, 0, 8});
  const std::vector<PixelRect> expected = {{0, 0, 16, 32}, {112, 0, 16, 16}, {0, 64, 16, 16}};
  auto regions = blurred.regions();
  std::sort(regions.begin(), regions.end(), [](auto& a, auto& b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); });
  std::vector<PixelRect> sorted = expected;
  std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); });
  EXPECT_EQ(regions, sorted);
}
