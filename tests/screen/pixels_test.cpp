#include "screen/pixels.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kolibrant {
namespace {

TEST(CaptureSize, OneByOneUpToEightK) {
  const std::pair<ScreenSize, bool> cases[] = {
      {{1920, 1080}, true}, {{7680, 4320}, true}, {{1, 1}, true},      {{0, 0}, false},
      {{0, 1080}, false},   {{1920, 0}, false},   {{7681, 4320}, false}, {{7680, 4321}, false},
      {{-1, 1080}, false},
  };
  for (const auto& [size, supported] : cases) {
    EXPECT_EQ(captureSizeSupported(size), supported) << size.width << "x" << size.height;
  }
}

TEST(CaptureBandRows, AboutTwoMebibytesARowAtLeast) {
  // Width, rows a copy, copies a frame of the usual height for that width.
  const std::tuple<int, int, int, int> cases[] = {
      {1920, 1080, 273, 4}, {3840, 2160, 136, 16}, {7680, 4320, 68, 64},
      {1, 1, 524288, 1},    {524288, 1, 1, 1},     {600000, 1, 1, 1},
  };
  for (const auto& [width, height, rows, copies] : cases) {
    EXPECT_EQ(captureBandRows(width), rows) << width;
    EXPECT_EQ((height + rows - 1) / rows, copies) << width;
    if (rows > 1) {
      EXPECT_LE(std::int64_t{rows} * width * 4, 2 << 20) << width;
    }
  }
}

TEST(RgbaFromDib, SwapsRedAndBlueAndMakesEveryPixelOpaque) {
  // Blue, green, red, unused: pure red, pure blue, a mixed colour, and white with a zero fourth byte.
  const std::uint8_t dib[] = {0, 0, 255, 0, 255, 0, 0, 17, 10, 20, 30, 99, 255, 255, 255, 0};
  Image image = Image::blank(2, 2);
  rgbaFromDib(dib, image);
  const std::uint8_t expected[] = {255, 0, 0, 255, 0, 0, 255, 255, 30, 20, 10, 255, 255, 255, 255, 255};
  ASSERT_EQ(image.pixels.size(), sizeof expected);
  EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), expected));
}

}  // namespace
}  // namespace kolibrant
