// A tile answer of any form as the viewer receives it, laid over a frame of the size the
// answer names. Then the input as a change to a small screen, sent in each form our host
// writes: laid over the picture the viewer holds, the tiles must give exactly the whole
// frame of the new screen, but where a tile of few colours holds the screen itself; with a
// scroll before the change, the moved part as the viewer held it and the rest exactly as
// the whole frame.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/jpeg.h"
#include "exact_cells.h"
#include "fuzz_input.h"
#include "picture/frame_tiles.h"
#include "session/viewer.h"

using namespace kolibrant;

namespace {
// The viewer holds frames up to 7680 x 4320; the fuzzer stops at a megapixel so that one
// run stays fast and small. The body's own checks run on every input.
constexpr long long fuzzPixelLimit = 1 << 20;

Image wholeFrame(const Image& screen) {
  auto jpeg = encodeJpeg(screen);
  if (!jpeg) fuzz::broken();
  auto shown = decodeJpeg(jpeg->view(), PixelOrder::bgra);
  if (!shown) fuzz::broken();
  return std::move(*shown);
}

// The input's bytes written over a grey screen of 48 x 40 from a place the first bytes name.
void exactness(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  Image before = Image::blank(48, 40, PixelOrder::bgra);
  std::fill(before.pixels.begin(), before.pixels.end(), std::uint8_t{128});
  Image after = before;
  const std::size_t start = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % after.pixels.size();
  const std::size_t length = std::min(size - 2, after.pixels.size() - start);
  std::memcpy(after.pixels.data() + start, data + 2, length);
  auto regions = changedRegions(before, after);
  if (!regions) fuzz::broken();
  if (regions->empty()) return;
  const Image expected = wholeFrame(after);
  for (const bool knownTables : {false, true}) {
    auto body = encodeTiles(after, *regions, TileLook{.knownTables = knownTables});
    if (!body) fuzz::broken();
    Image shown = wholeFrame(before);
    if (!applyTiles(asBytes(*body), shown) || shown.pixels != expected.pixels) fuzz::broken();
  }
  // Tiles of few colours may come without loss: each cell then holds the screen exactly.
  auto body = encodeTiles(after, *regions, TileLook{.knownTables = true, .fewColours = true});
  if (!body) fuzz::broken();
  Image shown = wholeFrame(before);
  if (!applyTiles(asBytes(*body), shown) ||
      shown.pixels != testing::exactWhereReceived(expected, shown, after).pixels) {
    fuzz::broken();
  }
}

// A screen of graded colours whose rows the input's first byte moves up or down, as a
// scroll does, before its bytes are written over it.
void exactnessAfterAScroll(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  Image before = Image::blank(48, 40, PixelOrder::bgra);
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) {
      std::uint8_t* p = before.at(x, y);
      p[0] = static_cast<std::uint8_t>(x * 5), p[1] = static_cast<std::uint8_t>(y * 6), p[2] = 90, p[3] = 255;
    }
  }
  const int shift = data[0] % 31 - 15;
  if (shift == 0) return;
  const int rows = before.height - std::abs(shift);
  const AreaMove move{PixelRect{0, shift > 0 ? shift : 0, before.width, rows}, 0, shift > 0 ? 0 : -shift};
  Image after = before;
  applyMove(after, move);
  Image moved = after;
  const std::size_t start = (static_cast<std::size_t>(data[1]) << 8 | data[2]) % after.pixels.size();
  std::memcpy(after.pixels.data() + start, data + 3, std::min(size - 3, after.pixels.size() - start));
  auto regions = changedRegions(moved, after);
  if (!regions) fuzz::broken();
  auto body = encodeTiles(after, *regions, TileLook{.knownTables = true}, move);
  if (!body) fuzz::broken();
  Image shown = wholeFrame(before);
  Image expected = shown;
  applyMove(expected, move);
  const Image sharp = wholeFrame(after);
  for (const PixelRect& r : *regions) {
    for (int y = r.y; y < r.y + r.height; ++y) std::memcpy(expected.at(r.x, y), sharp.at(r.x, y), r.width * 4);
  }
  if (!applyTiles(asBytes(*body), shown) || shown.pixels != expected.pixels) fuzz::broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteView body = fuzz::bytes(data, size);
  int width = size >= 9 ? (data[5] << 8 | data[6]) : 1;
  int height = size >= 9 ? (data[7] << 8 | data[8]) : 1;
  if (width < 1 || height < 1 || static_cast<long long>(width) * height > fuzzPixelLimit) {
    width = height = 16;
  }
  Image picture = Image::blank(width, height, PixelOrder::bgra);
  auto applied = applyTiles(body, picture);
  if (picture.width != width || picture.height != height || picture.pixels.size() != picture.stride() * height) {
    fuzz::broken();
  }
  if (!applied && applied.error().text() != "Ongeldig schermbeeld.") fuzz::broken();
  // What it says it covered is what the tiles may cover: at most the frame, once.
  if (applied && (*applied < 1 || *applied > static_cast<long long>(width) * height)) fuzz::broken();
  exactness(data, size);
  exactnessAfterAScroll(data, size);
  return 0;
}
