// A tile answer of either form as the viewer receives it, laid over a frame of the size the
// answer names.
#include "fuzz_input.h"
#include "picture/frame_tiles.h"
#include "session/viewer.h"

using namespace kolibrant;

namespace {
// The viewer holds frames up to 7680 x 4320; the fuzzer stops at a megapixel so that one
// run stays fast and small. The body's own checks run on every input.
constexpr long long fuzzPixelLimit = 1 << 20;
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
  return 0;
}
