/*
 * Hands an image's pixel buffer on for drawing; in an RGBA image, bytes 1 2 3 4 first become 3 2 1
 * 4.
 */
#include "app/core/bitmap.h"

#include <utility>

namespace kolibrant::app {

bitmap toBitmap(Image image) {
  if (image.order == PixelOrder::rgba) {
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) std::swap(image.pixels[i], image.pixels[i + 2]);
  }
  return bitmap{image.width, image.height, std::move(image.pixels)};
}

}  // namespace kolibrant::app
