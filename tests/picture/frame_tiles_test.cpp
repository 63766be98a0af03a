#include <algorithm>
#include <array>
#include <cstdlib>
#include <gtest/gtest.h>

#include "base/jpeg.h"
#include "hostile_jpeg.h"
#include "picture/frame_tiles.h"
#include "picture/jpeg_tables.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

Image with(Image image, PixelRect r, std::uint8_t value) {
  for (int y = r.y; y < r.y + r.height; ++y) std::fill_n(image.at(r.x, y), r.width * 4, value);
  return image;
}

// What the viewer shows for a whole frame of `screen`.
Image wholeFrame(const Image& screen) { return *decodeJpeg(encodeJpeg(screen)->view(), PixelOrder::bgra); }

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

void put(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct Tile {
  int x, y, w, h;
  Bytes jpeg;
  int scale = 1;  // written in the scaled and short forms only
  int quality = frameQuality;  // written in the short form only
};

Bytes body(int width, int height, const std::vector<Tile>& tiles, int count = -1, std::uint8_t version = 1) {
  Bytes out = {'K', 'T', 'I', 'L', version};
  put(out, width, 2), put(out, height, 2), put(out, count < 0 ? tiles.size() : count, 2);
  for (const Tile& t : tiles) {
    put(out, t.x, 2), put(out, t.y, 2), put(out, t.w, 2), put(out, t.h, 2);
    if (version >= 2) put(out, t.scale, 1);
    if (version >= 3) put(out, t.quality, 1);
    put(out, t.jpeg.size(), 4);
    out.insert(out.end(), t.jpeg.begin(), t.jpeg.end());
  }
  return out;
}

// A body of the moves form: `moves` (x, y, width, height, to x, to y each) before the tiles.
Bytes withMoves(int width, int height, const std::vector<std::array<int, 6>>& moves, const std::vector<Tile>& tiles) {
  Bytes out = body(width, height, tiles, -1, 4);
  Bytes front = {static_cast<std::uint8_t>(moves.size())};
  for (const auto& move : moves) {
    for (int value : move) put(front, value, 2);
  }
  out.insert(out.begin() + 9, front.begin(), front.end());
  return out;
}

Bytes jpegOf(int width, int height) {
  auto jpeg = encodeJpeg(syntheticScreen(width, height));
  return Bytes(jpeg->data(), jpeg->data() + jpeg->size());
}

// A smooth picture on which a blurred tile stays close to the original, pixel by pixel,
// and a misplaced one does not.
Image gradient(int width, int height) {
  Image image = Image::uninitialised(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = image.at(x, y);
      p[0] = static_cast<std::uint8_t>(x * 255 / width);
      p[1] = static_cast<std::uint8_t>(y * 255 / height);
      p[2] = static_cast<std::uint8_t>(255 - (x + y) * 255 / (width + height));
      p[3] = 255;
    }
  }
  return image;
}

// The mean difference of red, green and blue between two pictures of one order over `r`.
double meanDifference(const Image& a, const Image& b, PixelRect r) {
  double sum = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      for (int c = 0; c < 3; ++c) sum += std::abs(a.at(x, y)[c] - b.at(x, y)[c]);
    }
  }
  return sum / (3.0 * r.width * r.height);
}

// Whether every pixel of `picture` outside `r` is still zero.
bool untouchedOutside(const Image& picture, PixelRect r) {
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
      if (!inside && std::any_of(picture.at(x, y), picture.at(x, y) + 4, [](std::uint8_t v) { return v != 0; })) {
        return false;
      }
    }
  }
  return true;
}

// A body of `count` separate 16 x 16 tiles, row by row over a frame of 64 x 65 blocks, so
// that it keeps every rule but the count limit.
constexpr int manyWidth = 64 * jpegBlock, manyHeight = 65 * jpegBlock;
Bytes manyTiles(int count) {
  const Bytes jpeg = jpegOf(jpegBlock, jpegBlock);
  std::vector<Tile> tiles;
  for (int i = 0; i < count; ++i) tiles.push_back({i % 64 * jpegBlock, i / 64 * jpegBlock, jpegBlock, jpegBlock, jpeg});
  return body(manyWidth, manyHeight, tiles);
}

}  // namespace

TEST(FrameTiles, ChangedRegionsLieOnTheBlockGridAndCoverEveryChange) {
  const Image before = syntheticScreen(200, 120);  // neither side a multiple of 16
  struct Case {
    const char* what;
    std::vector<PixelRect> painted;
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
    EXPECT_EQ(changedRegions(before, after), c.regions) << c.what;
    // Asked to look for no change at all, it gives up at the first.
    EXPECT_EQ(changedRegions(before, after, 0).has_value(), c.painted.empty()) << c.what;
  }
  // It gives up exactly past the area it was told is enough.
  Image twoBlocks = with(before, {0, 0, 32, 16}, 1);
  EXPECT_TRUE(changedRegions(before, twoBlocks, 512));
  EXPECT_FALSE(changedRegions(before, twoBlocks, 511));
}

TEST(FrameTiles, TilesOverTheHeldFrameGiveExactlyTheWholeFrame) {
  for (const bool knownTables : {false, true}) {
    SCOPED_TRACE(knownTables);
    Image screen = syntheticScreen(200, 120);
    Image shown = wholeFrame(screen);
    // Each step changes the screen and lays the answer over what the viewer shows.
    const std::vector<std::vector<PixelRect>> steps = {
        {{5, 5, 3, 3}},
        {{150, 100, 50, 20}, {0, 60, 200, 2}},
        {{199, 0, 1, 120}},
        {{20, 20, 100, 70}},
    };
    std::uint8_t value = 30;
    for (const auto& step : steps) {
      Image next = screen;
      for (PixelRect r : step) next = with(std::move(next), r, value += 40);
      auto regions = changedRegions(screen, next);
      ASSERT_TRUE(regions && !regions->empty());
      auto encoded = encodeTiles(next, *regions, TileLook{.knownTables = knownTables});
      ASSERT_TRUE(encoded) << encoded.error().text();
      ASSERT_TRUE(applyTiles(bytesOf(*encoded), shown));
      screen = std::move(next);
      EXPECT_EQ(shown.pixels, wholeFrame(screen).pixels);
    }
  }
}

TEST(FrameTiles, TilesWithoutTablesSaveTheTablesOfEveryTile) {
  const Image before = syntheticScreen(200, 120);
  const Image after = with(before, {40, 40, 8, 12}, 0);  // a glyph's worth
  auto regions = changedRegions(before, after);
  ASSERT_TRUE(regions && regions->size() == 1);
  auto plain = encodeTiles(after, *regions);
  auto known = encodeTiles(after, *regions, TileLook{.knownTables = true});
  ASSERT_TRUE(plain && known);
  EXPECT_EQ(known->at(4), 3);
  // The quantisation and Huffman tables and the JFIF header of a 4:2:0 JPEG: some 600 bytes.
  EXPECT_GT(static_cast<long long>(plain->size()) - static_cast<long long>(known->size()), 500) << plain->size();
}

TEST(FrameTiles, DamagedOrHostileAnswersAreInvalidFrames) {
  const Bytes tile16 = jpegOf(16, 16);
  const Bytes tile8 = jpegOf(8, 8);
  const std::string shortened = *withoutTables(tile16);
  const Bytes short16(shortened.begin(), shortened.end());
  Bytes damaged = tile16;
  damaged.resize(damaged.size() - 30);  // cut inside the scan: a warning
  Bytes cut = body(32, 16, {{0, 0, 16, 16, tile16}});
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
      {"another version", body(32, 16, {{0, 0, 16, 16, tile16}}, -1, 6)},
      {"the moves form without a move", withMoves(32, 16, {}, {{0, 0, 16, 16, short16}})},
      {"more moves than allowed", withMoves(32, 16, std::vector<std::array<int, 6>>(maxMoves + 1, {0, 0, 8, 8, 8, 8}), {})},
      {"a move past the frame's edge", withMoves(32, 16, {{0, 0, 16, 16, 20, 0}}, {})},
      {"a move from past the frame's edge", withMoves(32, 16, {{0, 8, 16, 16, 0, 0}}, {})},
      {"a move of nothing", withMoves(32, 16, {{0, 0, 0, 16, 8, 0}}, {})},
      {"version 0", body(32, 16, {{0, 0, 16, 16, tile16}}, -1, 0)},
      {"a short tile of quality 0", body(32, 16, {{0, 0, 16, 16, short16, 1, 0}}, -1, 3)},
      {"a short tile of quality 101", body(32, 16, {{0, 0, 16, 16, short16, 1, 101}}, -1, 3)},
      {"a short tile that is not a JPEG", body(32, 16, {{0, 0, 16, 16, Bytes(200, 0x55)}}, -1, 3)},
      {"a short tile cut off", body(32, 16, {{0, 0, 16, 16, Bytes(short16.begin(), short16.begin() + 40)}}, -1, 3)},
      {"a plain tile under the short version with a quality byte missing",
       [&] { Bytes b = body(32, 16, {{0, 0, 16, 16, tile16}}, -1, 2); b[4] = 3; return b; }()},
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
      {"scale 0", body(32, 16, {{0, 0, 16, 16, tile16, 0}}, -1, 2)},
      {"scale 3", body(48, 16, {{0, 0, 48, 16, jpegOf(16, 6), 3}}, -1, 2), 48, 16},
      {"a scaled tile's JPEG at full size", body(32, 16, {{0, 0, 16, 16, tile16, 2}}, -1, 2)},
      {"a scaled tile's JPEG rounded down", body(40, 16, {{32, 0, 8, 9, jpegOf(4, 4), 2}}, -1, 2), 40, 9},
      {"the scaled form under the plain version", body(32, 16, {{0, 0, 16, 16, tile8, 2}}, -1, 1)},
  };
  for (const auto& c : cases) {
    Image picture = Image::blank(c.width, c.height, PixelOrder::bgra);
    auto applied = applyTiles(c.answer, picture);
    ASSERT_FALSE(applied) << c.what;
    EXPECT_EQ(applied.error().text(), "Ongeldig schermbeeld.") << c.what;
  }
  // The same rules let a sound answer through.
  Image picture = Image::blank(32, 16, PixelOrder::bgra);
  EXPECT_TRUE(applyTiles(body(32, 16, {{0, 0, 16, 16, tile16}, {16, 0, 16, 16, tile16}}), picture));
  Image large = Image::blank(manyWidth, manyHeight, PixelOrder::bgra);
  EXPECT_TRUE(applyTiles(manyTiles(maxTiles), large));
  Image shortOne = Image::blank(32, 16, PixelOrder::bgra);
  EXPECT_TRUE(applyTiles(body(32, 16, {{0, 0, 16, 16, short16}}, -1, 3), shortOne));
  Image moved = Image::blank(32, 16, PixelOrder::bgra);
  EXPECT_TRUE(applyTiles(withMoves(32, 16, {{0, 4, 32, 12, 0, 0}}, {}), moved));
  EXPECT_TRUE(applyTiles(withMoves(32, 16, {{0, 4, 32, 12, 0, 0}}, {{16, 0, 16, 16, short16}}), moved));
  Image odd = Image::blank(40, 9, PixelOrder::bgra);
  EXPECT_TRUE(applyTiles(body(40, 9, {{0, 0, 32, 9, jpegOf(16, 5), 2}, {32, 0, 8, 9, jpegOf(4, 5), 2}}, -1, 2), odd));
}

TEST(FrameTiles, LighterTilesLieAtTheirPlaceAndSize) {
  // Neither side a multiple of 16 or even, so that the edge tiles are odd in both.
  const Image screen = gradient(203, 121);
  const PixelRect inside{32, 16, 48, 64}, corner{192, 112, 11, 9}, whole{0, 0, 203, 121};
  for (int lighter = 0; lighter <= maxLighter; ++lighter) {
    for (const bool knownTables : {false, true}) {
      for (PixelRect r : {inside, corner, whole}) {
        const std::vector<PixelRect> regions = {r};
        TileLook look = lookOf(lighter);
        look.knownTables = knownTables;
        auto encoded = encodeTiles(screen, regions, look);
        ASSERT_TRUE(encoded) << encoded.error().text();
        // The plain look keeps the plain form, which a viewer of the first version reads.
        EXPECT_EQ(encoded->at(4), knownTables ? 3 : lighter >= 2 ? 2 : 1) << lighter;
        Image shown = Image::blank(screen.width, screen.height);
        ASSERT_TRUE(applyTiles(bytesOf(*encoded), shown)) << lighter;
        // A tile moved by one block would differ by about 17 here; the lightest step's
        // coarse quality alone by about 8.
        EXPECT_LT(meanDifference(shown, screen, r), 11.0) << lighter << " at " << r.x << "," << r.y;
        EXPECT_TRUE(untouchedOutside(shown, r)) << lighter << " at " << r.x << "," << r.y;
      }
    }
  }
}

TEST(FrameTiles, TheLighterStepOfAPreferList) {
  const std::pair<const char*, int> cases[] = {
      {"", 0},           {"pointer", 0},        {"lighter", 0},          {"lighter=0", 0},
      {"lighter=2", 2},  {"pointer, LIGHTER=3", 3}, {"lighter=4", 3},    {"lighter=007", 3},
      {"lighter=01", 1}, {"lighter=99999999999999999999", 3}, {"lighter=-1", 0}, {"lighter=1.5", 0},
      {"lighter=x", 0},  {"lighter=\"2\"", 2},
  };
  for (const auto& [prefer, step] : cases) EXPECT_EQ(lighterOf(parsePreferences(prefer)), step) << prefer;
}

TEST(FrameTiles, APieceWithinABudgetStopsAfterTheTileThatReachesIt) {
  const Image screen = syntheticScreen(256, 64);
  const std::vector<PixelRect> strips = {{0, 0, 256, 16}, {0, 16, 256, 16}, {0, 32, 256, 16}, {0, 48, 256, 16}};
  auto one = encodeJpegRegion(screen, strips[0]);
  ASSERT_TRUE(one);
  const struct {
    std::size_t budget, count;
  } cases[] = {{0, 1}, {1, 1}, {one->size(), 1}, {one->size() + 1, 2}, {1 << 30, 4}};
  for (const auto& c : cases) {
    auto piece = encodeTilesWithin(screen, strips, TileLook{}, c.budget);
    ASSERT_TRUE(piece) << piece.error().text();
    EXPECT_EQ(piece->count, c.count) << c.budget;
    // What it says it carries is what a viewer lays: exactly those strips, sharp.
    Image shown = Image::blank(screen.width, screen.height);
    ASSERT_TRUE(applyTiles(bytesOf(piece->body), shown)) << c.budget;
    const int height = static_cast<int>(c.count) * 16;
    const Image whole = *decodeJpeg(encodeJpeg(screen)->view(), PixelOrder::rgba);
    EXPECT_EQ(meanDifference(shown, whole, {0, 0, 256, height}), 0) << c.budget;
    EXPECT_TRUE(untouchedOutside(shown, {0, 0, 256, height})) << c.budget;
  }
}
