/*
 * Starts from the JPEG view of a screen and overwrites, cell by cell on a jpegBlock grid, the
 * cells where the received picture equals the screen. Pixels are read as RGB whatever the order of
 * each image, so BGRA and RGBA pictures can be mixed.
 */
#include "exact_cells.h"

#include <algorithm>

#include "base/jpeg.h"

namespace kolibrant::testing {
namespace {

// The red, green and blue bytes of a pixel, in that order.
void rgbOf(const Image& image, int x, int y, std::uint8_t out[3]) {
  const std::uint8_t* p = image.at(x, y);
  const bool rgba = image.order == PixelOrder::rgba;
  out[0] = rgba ? p[0] : p[2], out[1] = p[1], out[2] = rgba ? p[2] : p[0];
}

// `right` and `bottom` are exclusive, and alpha is not compared.
bool cellSame(const Image& a, const Image& b, int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      std::uint8_t pa[3], pb[3];
      rgbOf(a, x, y, pa), rgbOf(b, x, y, pb);
      if (!std::equal(pa, pa + 3, pb)) return false;
    }
  }
  return true;
}

}  // namespace

Image exactWhereReceived(Image jpegShown, const Image& received, const Image& screen) {
  // Without equal sizes the cells do not correspond, so nothing is replaced.
  if (received.width != screen.width || received.height != screen.height) return jpegShown;
  for (int top = 0; top < screen.height; top += jpegBlock) {
    for (int left = 0; left < screen.width; left += jpegBlock) {
      // Cells at the edge are cut short: with blocks of 16, a screen 100 wide ends in a cell from
      // 96 to 100.
      const int right = std::min(left + jpegBlock, screen.width), bottom = std::min(top + jpegBlock, screen.height);
      if (!cellSame(received, screen, left, top, right, bottom)) continue;
      for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
          std::uint8_t rgb[3];
          rgbOf(screen, x, y, rgb);
          std::uint8_t* p = jpegShown.at(x, y);
          const bool rgba = jpegShown.order == PixelOrder::rgba;
          p[0] = rgba ? rgb[0] : rgb[2], p[1] = rgb[1], p[2] = rgba ? rgb[2] : rgb[0], p[3] = 255;
        }
      }
    }
  }
  return jpegShown;
}

}  // namespace kolibrant::testing
