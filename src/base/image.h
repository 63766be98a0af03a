#pragma once

#include <cstdint>
#include <vector>

namespace kolibrant {

// Byte order of one 4-byte pixel. Captures are RGBA; frames decoded for drawing on
// Windows are BGRA, which is what a 32-bit DIB section wants.
enum class PixelOrder { rgba, bgra };

// A picture with rows from top to bottom and no padding between rows.
struct Image {
  int width = 0;
  int height = 0;
  PixelOrder order = PixelOrder::rgba;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

  static Image blank(int width, int height, PixelOrder order = PixelOrder::rgba) {
    return Image{width, height, order, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  }
  [[nodiscard]] std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }
  [[nodiscard]] std::uint8_t* at(int x, int y) { return pixels.data() + y * stride() + x * 4; }
  [[nodiscard]] const std::uint8_t* at(int x, int y) const { return pixels.data() + y * stride() + x * 4; }
};

}  // namespace kolibrant
