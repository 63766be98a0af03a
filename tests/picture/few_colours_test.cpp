/*
 * Checks the lossless coding of screen tiles with at most fifteen colours, first alone and then
 * inside whole frame answers. The first test encodes a rectangle, lays the bytes over a blank
 * picture and compares the pixels; hand-written bytes later show what the decoder must refuse. The
 * last two tests get such tiles from FrameHistory and encodeTiles, where they stand in for JPEG
 * tiles, and lay them with applyTiles.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/jpeg.h"
#include "picture/few_colours.h"
#include "picture/frame_history.h"
#include "picture/frame_tiles.h"
#include "picture/jpeg_tables.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

void paint(Image& image, PixelRect r, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      std::uint8_t* p = image.at(x, y);
      // The zero fourth byte differs from the 255 that expectSame demands, so a tile that merely
      // copied it from the screen would fail.
      p[0] = image.order == PixelOrder::rgba ? red : blue, p[1] = green;
      p[2] = image.order == PixelOrder::rgba ? blue : red, p[3] = 0;  // as a capture leaves it
    }
  }
}

// Dark "glyphs" on a white page: stems, bars and a grey edge, as typed text looks.
Image textPage(int width, int height, PixelOrder order = PixelOrder::rgba) {
  Image page = Image::blank(width, height, order);
  paint(page, {0, 0, width, height}, 255, 255, 255);
  // A glyph is five pixels wide and the bound keeps it whole: at width 64 the last one starts at x
  // = 56.
  for (int x = 2; x + 6 < width; x += 9) {
    paint(page, {x, 3, 2, height - 6}, 20, 20, 20);
    paint(page, {x + 2, 3, 3, 2}, 20, 20, 20);
    paint(page, {x + 4, height / 2, 1, height / 3}, 128, 128, 128);
  }
  return page;
}

// The colour bytes of `r` in both pictures are the same, and every laid pixel is opaque.
void expectSame(const Image& laid, const Image& screen, PixelRect r, const char* what) {
  // Bytes are compared by position, so the two byte orders may differ only where the colours are
  // greys.
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      const std::uint8_t *a = laid.at(x, y), *b = screen.at(x, y);
      ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == 255) << what << " at " << x << ", " << y;
    }
  }
}

Bytes bytesOf(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

}  // namespace

TEST(FewColours, TilesOfFewColoursComeBackExactly) {
  struct Case {
    const char* what;
    std::function<Image()> screen;
    PixelRect r;
  } cases[] = {
      {"typed text", [] { return textPage(64, 32); }, {0, 0, 64, 32}},
      {"typed text, the other byte order", [] { return textPage(64, 32, PixelOrder::bgra); }, {0, 0, 64, 32}},
      {"a tile at an odd place of a larger screen", [] { return textPage(80, 50); }, {16, 16, 37, 21}},
      {"a flat area whose runs need three length bytes",
       [] {
         Image i = Image::blank(400, 300);
         paint(i, {0, 0, 400, 300}, 10, 200, 30);
         return i;
       },
       {0, 0, 400, 300}},
      {"fifteen colours",
       [] {
         Image i = Image::blank(60, 20);
         // Fifteen is the most a tile may have: a run byte keeps the colour number in its upper
         // half, where 15 means the row above.
         for (int k = 0; k < 15; ++k) paint(i, {4 * k, 0, 4, 20}, static_cast<std::uint8_t>(17 * k), 0, 255);
         return i;
       },
       {0, 0, 60, 20}},
      {"a single pixel", [] { return textPage(16, 16); }, {2, 3, 1, 1}},
  };
  for (const Case& c : cases) {
    const Image screen = c.screen();
    auto bytes = encodeFewColours(screen, c.r);
    ASSERT_TRUE(bytes) << c.what;
    Image laid = Image::blank(screen.width, screen.height, screen.order);
    ASSERT_TRUE(layFewColours(asBytes(*bytes), laid, c.r)) << c.what;
    expectSame(laid, screen, c.r, c.what);
  }
}

TEST(FewColours, TextWeighsAFractionOfItsJpegAndABusyPictureIsNotTaken) {
  const Image page = textPage(128, 32);
  auto exact = encodeFewColours(page, {0, 0, 128, 32});
  auto jpeg = encodeJpegRegion(page, {0, 0, 128, 32}, frameQuality);
  ASSERT_TRUE(exact && jpeg);
  // Without its tables the JPEG is weighed at its smaller size, and the exact tile must still take
  // less than a third of that.
  const std::size_t jpegBytes = withoutTables(jpeg->view())->size();
  EXPECT_LT(exact->size() * 3, jpegBytes) << exact->size() << " against " << jpegBytes;

  Image sixteen = Image::blank(64, 4);
  for (int k = 0; k < 16; ++k) paint(sixteen, {4 * k, 0, 4, 4}, static_cast<std::uint8_t>(k), 0, 0);
  // The full width holds sixteen colours; 60 columns leave out the last stripe and pass with
  // fifteen. Only colours inside the rectangle count.
  EXPECT_FALSE(encodeFewColours(sixteen, {0, 0, 64, 4}));
  EXPECT_TRUE(encodeFewColours(sixteen, {0, 0, 60, 4}));
  EXPECT_FALSE(encodeFewColours(busyScreen(64, 64, 1), {0, 0, 64, 64}));
}

// The bytes are a colour count, three bytes per colour, then runs that must fill the tile exactly.
// A run byte has the colour number in its upper half and the length in its lower half, where 0
// means that the length follows in further bytes. So 0x04, 0xF2, 0x12 are four pixels of colour 0,
// two copied from the row above and two of colour 1.
TEST(FewColours, BytesThatBreakTheRulesAreRefused) {
  // A tile of 4 x 2 pixels: colour 0 white, 1 black.
  const Bytes good = bytesOf({2, 255, 255, 255, 0, 0, 0, 0x04, 0xF2, 0x12});
  // The sixteen colours come with all 48 colour bytes and a run of eight, and 0xF1, 0x07 also add
  // up to eight pixels, so only the rule named can refuse them.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"nothing", {}},
      {"no colours", bytesOf({0, 0x08})},
      {"sixteen colours", [] { Bytes b = {16}; b.resize(1 + 48 + 1, 0); b.back() = 0x08; return b; }()},
      {"a list cut off", bytesOf({2, 255, 255, 255, 0, 0})},
      {"a colour past the list", bytesOf({2, 255, 255, 255, 0, 0, 0, 0x28})},
      {"the row above from the first row", bytesOf({1, 9, 9, 9, 0xF1, 0x07})},
      {"a run past the tile", bytesOf({1, 9, 9, 9, 0x09})},
      {"a long run past the tile", bytesOf({1, 9, 9, 9, 0x00, 0x00})},
      {"a length of five bytes", bytesOf({1, 9, 9, 9, 0x00, 0x80, 0x80, 0x80, 0x80, 0x00})},
      {"a length cut off", bytesOf({1, 9, 9, 9, 0x00, 0x80})},
      {"too few runs", bytesOf({2, 255, 255, 255, 0, 0, 0, 0x04, 0xF2})},
      {"a byte after the last run", [&] { Bytes b = good; b.push_back(0x01); return b; }()},
  };
  for (const Case& c : cases) {
    Image picture = Image::blank(4, 2);
    EXPECT_FALSE(layFewColours(c.bytes, picture, {0, 0, 4, 2})) << c.what;
  }
  Image picture = Image::blank(4, 2);
  ASSERT_TRUE(layFewColours(good, picture, {0, 0, 4, 2}));
  EXPECT_EQ(picture.at(0, 0)[0], 255);
  EXPECT_EQ(picture.at(1, 1)[0], 255);  // from the row above
  EXPECT_EQ(picture.at(3, 1)[0], 0);
}

TEST(FewColours, AViewerThatAsksGetsTextWithoutLossAndOthersAsBefore) {
  Image before = syntheticScreen(320, 192);
  Image after = before;
  Image text = textPage(64, 32);
  for (int y = 0; y < 32; ++y) std::copy_n(text.at(0, y), 64 * 4, after.at(64, 96 + y));
  paint(after, {200, 32, 48, 48}, 0, 0, 0);
  // A photo-like change beside it stays a JPEG.
  const Image busy = busyScreen(64, 64, 3);
  for (int y = 0; y < 64; ++y) std::copy_n(busy.at(0, y), 64 * 4, after.at(0, 0 + y));

  struct Case {
    const char* what;
    bool fewColours;
    char version;
  } cases[] = {{"asked", true, 5}, {"not asked", false, 3}};
  for (const Case& c : cases) {
    FrameHistory history;
    FrameWish wish{.tilesAccepted = true, .knownTables = true, .moves = true, .fewColours = c.fewColours};
    // This wish carries no tag, so a whole JPEG comes back. Its tag in the next wish says which
    // frame the viewer holds, and the tiles must be laid over that very picture.
    auto first = history.answer(before, wish);
    ASSERT_TRUE(first) << c.what;
    Image shown = *decodeJpeg(first->response.jpeg.view(), PixelOrder::rgba);
    const std::string tag = first->response.etag;
    wish.ifNoneMatch = tag;
    auto next = history.answer(after, wish);
    ASSERT_TRUE(next) << c.what;
    const std::string& body = next->response.body;
    ASSERT_GE(body.size(), 5u) << c.what;
    // The version byte follows four bytes of magic. Both wishes accept moves, but the test expects
    // none to be found, so the answer is not the moves form, 4.
    EXPECT_EQ(body[4], c.version) << c.what;
    ASSERT_TRUE(applyTiles(asBytes(body), shown)) << c.what;
    if (c.fewColours) {
      expectSame(shown, after, {64, 96, 64, 32}, "the text");
      // The square spans x 200 to 247, so the blocks at 192 and 240 also hold pixels from around
      // it; only columns 208 to 239 lie in wholly black blocks.
      expectSame(shown, after, {208, 32, 32, 48}, "the black square");
    }
    // The busy part went as a JPEG, close to the screen but not the same.
    int worst = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64 * 4; ++x) {
        if (x % 4 != 3) worst = std::max(worst, std::abs(shown.at(0, y)[x] - after.at(0, y)[x]));
      }
    }
    // A difference of 0 would mean that this part came without loss and not as a JPEG.
    EXPECT_GT(worst, 0) << c.what;
    EXPECT_LT(worst, 80) << c.what;
  }
}

// A viewer that shows the picture at half size gets text at full size without loss where
// that weighs less than its half-size JPEG: averaging would only add colours.
TEST(FewColours, TextGoesWithoutLossAlsoToAViewerAtHalfSize) {
  const Image page = textPage(128, 32);
  const PixelRect whole{0, 0, 128, 32};
  auto body = encodeTiles(page, {&whole, 1}, TileLook{.scale = 2, .knownTables = true, .fewColours = true});
  ASSERT_TRUE(body);
  // The one tile's scale and quality follow the frame's size, the move count and the tile's place.
  const std::size_t tileAt = 4 + 1 + 4 + 1 + 2 + 8;
  ASSERT_GT(body->size(), tileAt + 2);
  // The look asks for scale 2, yet the tile keeps scale 1; quality 0, refused for a JPEG tile of
  // version 3, goes with the exact coding.
  EXPECT_EQ((*body)[tileAt], 1);
  EXPECT_EQ((*body)[tileAt + 1], 0);
  Image shown = Image::blank(128, 32, PixelOrder::bgra);
  ASSERT_TRUE(applyTiles(asBytes(*body), shown));
  expectSame(shown, page, whole, "text at half size");
}
