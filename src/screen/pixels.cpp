#include "screen/pixels.h"

#include <algorithm>
#include <cstring>

namespace kolibrant {

bool captureSizeSupported(ScreenSize size) {
  return size.width >= 1 && size.height >= 1 && size.width <= maxCaptureWidth && size.height <= maxCaptureHeight;
}

int captureBandRows(int width) {
  constexpr int bandBytes = 2 << 20;
  return width >= bandBytes / 4 ? 1 : bandBytes / (std::max(width, 1) * 4);
}

void rgbaFromDib(const std::uint8_t* dib, Image& target) {
  std::uint8_t* out = target.pixels.data();
  const std::size_t count = static_cast<std::size_t>(target.width) * target.height;
  // One pass, a whole pixel at a time; the shifts are written for little-endian words,
  // which every Windows target is.
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t p;
    std::memcpy(&p, dib + i * 4, 4);
    std::uint32_t q = ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
    std::memcpy(out + i * 4, &q, 4);
  }
}

}  // namespace kolibrant
