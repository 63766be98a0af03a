/*
 * Tests frame updates sent as JPEG tiles, from finding what changed to laying the tiles over the
 * picture a viewer holds. Two screens are compared into rectangles on a 16-pixel grid, these are
 * encoded into one body, and applying that body must give the same pixels as a JPEG of the whole
 * screen. Bad answers are put together by hand, so that a header can disagree with the data behind
 * it. Sound answers from the same builder must pass, which shows that the builder itself is not
 * what gets refused.
 */
#include <gtest/gtest.h>

#include "base/jpeg.h"
#include "hostile_jpeg.h"
#include "session/frame_tiles.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

// Sets all four bytes of each pixel in a copy of the picture. There is no clipping, so the
// rectangle must lie inside it.
Image with(Image image, PixelRect r, std::uint8_t value) {
  for (int y = r.y; y < r.y + r.height; ++y) std::fill_n(image.at(r.x, y), r.width * 4, value);
  return image;
}

// What the viewer shows for a whole frame of `screen`.
Image wholeFrame(const Image& screen) { return *decodeJpeg(encodeJpeg(screen)->view(), PixelOrder::bgra); }

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Writes the highest byte first: 320 in two bytes becomes 0x01 0x40. Bits that do not fit in
// `bytes` are dropped.
void put(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The position and size are what the body claims; the JPEG may have another size, which one of the
// bad answers relies on.
struct Tile {
  int x, y, w, h;
  Bytes jpeg;
};

// The header takes 11 bytes: magic 4, version 1, then width, height and count at 2 each. Each tile
// adds 12 bytes before its JPEG: four fields of 2 and a length of 4. A negative `count` writes the
// true number of tiles.
Bytes body(int width, int height, const std::vector<Tile>& tiles, int count = -1, std::uint8_t version = 1) {
  Bytes out = {'K', 'T', 'I', 'L', version};
  put(out, width, 2), put(out, height, 2), put(out, count < 0 ? tiles.size() : count, 2);
  for (const Tile& t : tiles) {
    put(out, t.x, 2), put(out, t.y, 2), put(out, t.w, 2), put(out, t.h, 2), put(out, t.jpeg.size(), 4);
    out.insert(out.end(), t.jpeg.begin(), t.jpeg.end());
  }
  return out;
}

Bytes jpegOf(int width, int height) {
  auto jpeg = encodeJpeg(syntheticScreen(width, height));
  return Bytes(jpeg->data(), jpeg->data() + jpeg->size());
}

// A body of `count` separate 16 x 16 tiles, row by row over a frame of 64 x 65 blocks, so
// that it keeps every rule but the count limit.
constexpr int manyWidth = 64 * jpegBlock, manyHeight = 65 * jpegBlock;
Bytes manyTiles(int count) {
  const Bytes jpeg = jpegOf(jpegBlock, jpegBlock);
  std::vector<Tile> tiles;
  // Tile 65 lands in column 1 of row 1, at 16, 16. The frame has room for 64 * 65 = 4160 tiles,
  // and `maxTiles + 1` must stay within that, or another rule would be broken too.
  for (int i = 0; i < count; ++i) tiles.push_back({i % 64 * jpegBlock, i / 64 * jpegBlock, jpegBlock, jpegBlock, jpeg});
  return body(manyWidth, manyHeight, tiles);
}

}  // namespace

TEST(FrameTiles, ChangedRegionsLieOnTheBlockGridAndCoverEveryChange) {
  const Image before = syntheticScreen(200, 120);  // neither side a multiple of 16
  struct Case {
    const char* what;
    std::vector<PixelRect> painted;
    // In pixels, widened to whole blocks and cut at the picture's edge: pixel 199, 119 is in the
    // block from 192, 112, of which 8 x 8 lie inside 200 x 120. Changes at x 0 and 64 are in
    // blocks 0 and 4, with three between, and join; x 80 is block 5, one too far.
    std::vector<PixelRect> regions;
  } cases[] = {
      {"nothing", {}, {}},
      {"one pixel", {{17, 33, 1, 1}}, {{16, 32, 16, 16}}},
      {"across a block edge", {{30, 10, 4, 2}}, {{16, 0, 32, 16}}},
      {"the bottom right corner", {{199, 119, 1, 1}}, {{192, 112, 8, 8}}},
      {"a gap of three blocks travels along", {{0, 0, 1, 1}, {64, 0, 1, 1}}, {{0, 0, 80, 16}}},
      {"a wider gap makes two", {{0, 0, 1, 1}, {80, 0, 1, 1}}, {{0, 0, 16, 16}, {80, 0, 16, 16}}},
      {"a column grows downwards", {{40, 20, 8, 60}}, {{32, 16, 16, 64}}},
  };
  for (const auto& c : cases) {
    Image after = before;
    for (PixelRect r : c.painted) after = with(std::move(after), r, 1);
    // No change gives an empty list, while giving up gives no list at all; the comparison keeps
    // the two apart.
    EXPECT_EQ(changedRegions(before, after), c.regions) << c.what;
    // Asked to look for no change at all, it gives up at the first.
    EXPECT_EQ(changedRegions(before, after, 0).has_value(), c.painted.empty()) << c.what;
  }
  // It gives up exactly past the area it was told is enough.
  Image twoBlocks = with(before, {0, 0, 32, 16}, 1);
  // Two blocks of 16 x 16 are 512 pixels: a limit equal to the area still passes, one pixel less
  // does not.
  EXPECT_TRUE(changedRegions(before, twoBlocks, 512));
  EXPECT_FALSE(changedRegions(before, twoBlocks, 511));
}

TEST(FrameTiles, TilesOverTheHeldFrameGiveExactlyTheWholeFrame) {
  Image screen = syntheticScreen(200, 120);
  Image shown = wholeFrame(screen);
  // Each step changes the screen and lays the answer over what the viewer shows.
  const std::vector<std::vector<PixelRect>> steps = {
      {{5, 5, 3, 3}},
      {{150, 100, 50, 20}, {0, 60, 200, 2}},
      {{199, 0, 1, 120}},
      {{20, 20, 100, 70}},
  };
  // Each rectangle gets its own value, from 70 for the first to 230 for the fifth. A sixth would
  // wrap past 255 to 14.
  std::uint8_t value = 30;
  for (const auto& step : steps) {
    Image next = screen;
    for (PixelRect r : step) next = with(std::move(next), r, value += 40);
    auto regions = changedRegions(screen, next);
    ASSERT_TRUE(regions && !regions->empty());
    auto encoded = encodeTiles(next, *regions);
    ASSERT_TRUE(encoded) << encoded.error().text();
    ASSERT_TRUE(applyTiles(bytesOf(*encoded), shown));
    // Only the screen is replaced; `shown` carries on from step to step, so a wrong tile would
    // also show in later comparisons.
    screen = std::move(next);
    EXPECT_EQ(shown.pixels, wholeFrame(screen).pixels);
  }
}

TEST(FrameTiles, DamagedOrHostileAnswersAreInvalidFrames) {
  const Bytes tile16 = jpegOf(16, 16);
  const Bytes tile8 = jpegOf(8, 8);
  // The length field is written from the shortened data, so the body is well formed and only
  // decoding the JPEG can refuse it.
  Bytes damaged = tile16;
  damaged.resize(damaged.size() - 30);  // cut inside the scan: a warning
  Bytes cut = body(32, 16, {{0, 0, 16, 16, tile16}});
  // The tile's length now promises one byte more than is left.
  cut.pop_back();
  Bytes trailing = body(32, 16, {{0, 0, 16, 16, tile16}});
  trailing.push_back(0);
  struct Case {
    const char* what;
    Bytes answer;
    int width = 32, height = 16;  // of the frame the viewer holds
  } cases[] = {
      {"empty", {}},
      {"cut off", cut},
      {"a byte after the last tile", trailing},
      {"another magic", [&] { Bytes b = body(32, 16, {{0, 0, 16, 16, tile16}}); b[0] = 'X'; return b; }()},
      {"another version", body(32, 16, {{0, 0, 16, 16, tile16}}, -1, 2)},
      {"another frame size", body(48, 16, {{0, 0, 16, 16, tile16}})},
      {"no tiles", body(32, 16, {})},
      {"more tiles than allowed", manyTiles(maxTiles + 1), manyWidth, manyHeight},
      {"off the grid", body(32, 16, {{8, 0, 16, 16, tile16}})},
      {"past the right edge", body(32, 16, {{16, 0, 32, 16, jpegOf(32, 16)}})},
      {"a narrow tile inside", body(32, 16, {{0, 0, 8, 8, tile8}})},
      {"the frame covered twice", body(32, 16, {{0, 0, 16, 16, tile16}, {16, 0, 16, 16, tile16}, {0, 0, 16, 16, tile16}})},
      {"a JPEG of another size", body(32, 16, {{0, 0, 32, 16, tile16}})},
      {"damaged JPEG data", body(32, 16, {{0, 0, 16, 16, damaged}})},
      {"not a JPEG", body(32, 16, {{0, 0, 16, 16, Bytes(200, 0x55)}})},
      {"endless scans", body(48, 32, {{0, 0, 48, 32, repeatedScanJpeg(48, 32, 600)}}), 48, 32},
  };
  for (const auto& c : cases) {
    Image picture = Image::blank(c.width, c.height, PixelOrder::bgra);
    auto applied = applyTiles(c.answer, picture);
    // Must be ASSERT, since the next line reads the error, which a success does not have.
    ASSERT_FALSE(applied) << c.what;
    EXPECT_EQ(applied.error().text(), "Ongeldig schermbeeld.") << c.what;
  }
  // The same rules let a sound answer through.
  Image picture = Image::blank(32, 16, PixelOrder::bgra);
  EXPECT_TRUE(applyTiles(body(32, 16, {{0, 0, 16, 16, tile16}, {16, 0, 16, 16, tile16}}), picture));
  Image large = Image::blank(manyWidth, manyHeight, PixelOrder::bgra);
  // Exactly `maxTiles` passes where one more was refused above, which pins the limit from both
  // sides.
  EXPECT_TRUE(applyTiles(manyTiles(maxTiles), large));
}
