#include "synthetic_screen.h"

namespace kolibrant::testing {

Image syntheticScreen(int width, int height) {
  Image image = Image::uninitialised(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = image.at(x, y);
      if (y < height / 12) {  // title bar
        p[0] = 30, p[1] = 60, p[2] = 120;
      } else if (x > width * 3 / 5 && y > height / 3) {  // photo-like region
        p[0] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
        p[1] = static_cast<std::uint8_t>((x * x / 97 + y) % 256);
        p[2] = static_cast<std::uint8_t>((y * y / 53 + x / 3) % 256);
      } else if ((y / 14) % 2 == 0 && (x / 3 + y) % 5 < 2 && x % 240 < 200) {  // text lines
        p[0] = p[1] = p[2] = 20;
      } else {
        p[0] = p[1] = p[2] = 245;
      }
      p[3] = 255;
    }
  }
  return image;
}

}  // namespace kolibrant::testing
