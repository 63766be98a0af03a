/*
 * Fills small in-memory pictures from arithmetic alone, so the same size and seed give the same
 * bytes on each run.
 */
#include "synthetic_screen.h"

namespace kolibrant::testing {

Image syntheticScreen(int width, int height) {
  Image image = Image::uninitialised(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = image.at(x, y);
      // Integer division sets the borders: at 320 by 200 the title bar is rows 0 to 15 and the
      // photo region starts at x 193, y 67.
      if (y < height / 12) {  // title bar
        p[0] = 30, p[1] = 60, p[2] = 120;
      } else if (x > width * 3 / 5 && y > height / 3) {  // photo-like region
        p[0] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
        p[1] = static_cast<std::uint8_t>((x * x / 97 + y) % 256);
        p[2] = static_cast<std::uint8_t>((y * y / 53 + x / 3) % 256);
      } else if ((y / 14) % 2 == 0 && (x / 3 + y) % 5 < 2 && x % 240 < 200) {  // text lines
        // Bands of 14 rows alternate between text and blank, and 40 of each 240 columns stay light
        // as a gap.
        p[0] = p[1] = p[2] = 20;
      } else {
        p[0] = p[1] = p[2] = 245;
      }
      p[3] = 255;
    }
  }
  return image;
}

Image busyScreen(int width, int height, unsigned seed) {
  Image image = Image::uninitialised(width, height);
  // Xorshift turns zero into zero for good, so the start must not be zero when `seed` is 0.
  unsigned grain = 2463534242u + seed * 7919u;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = image.at(0, y);
    for (int x = 0; x < width; ++x, p += 4) {
      grain ^= grain << 13, grain ^= grain >> 17, grain ^= grain << 5;
      const int noise = static_cast<int>(grain & 15);
      p[0] = static_cast<std::uint8_t>((x * (3 + seed % 5) / 7 + y / 3 + noise) % 256);
      p[1] = static_cast<std::uint8_t>((x * x / (97 + seed) + y * 2 + noise) % 256);
      p[2] = static_cast<std::uint8_t>((y * y / (53 + seed) + x / 3 + seed * 40 + noise) % 256);
      p[3] = 255;
    }
  }
  return image;
}

Image replaced(const Image& screen) {
  Image next = screen;
  // Steps over the fourth byte, so alpha stays. As 255 is odd, no colour byte can map to itself:
  // 127 becomes 128.
  for (std::size_t i = 0; i < next.pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) next.pixels[i + c] = static_cast<std::uint8_t>(255 - next.pixels[i + c]);
  }
  return next;
}

}  // namespace kolibrant::testing
