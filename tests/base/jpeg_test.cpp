/*
 * Checks the JPEG encoder, the size reader and the decoder against each other on a synthetic
 * picture, then on input that must be refused. The encoder's output feeds the other two, and a
 * truncated copy of it serves as a damaged file. Failures are expected as false results, never as
 * a partly decoded image.
 */
#include <gtest/gtest.h>

#include "base/jpeg.h"
#include "hostile_jpeg.h"

using namespace kolibrant;

namespace {

Image pattern(int width, int height) {
  Image image = Image::blank(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = image.at(x, y);
      // Four flat quadrants: red tells left from right and green tells top from bottom, so swapped
      // channels or a flipped picture show up in a single sample.
      p[0] = static_cast<std::uint8_t>(x < width / 2 ? 255 : 0);
      p[1] = static_cast<std::uint8_t>(y < height / 2 ? 200 : 20);
      p[2] = 40;
      p[3] = 255;
    }
  }
  return image;
}

}  // namespace

TEST(Jpeg, EncodesBaselineAndDecodesInBothPixelOrders) {
  Image image = pattern(64, 48);
  auto jpeg = encodeJpeg(image);
  ASSERT_TRUE(jpeg) << jpeg.error().text();
  ByteView bytes = jpeg->view();
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  // A baseline frame header (SOF0), never progressive (SOF2).
  bool sof0 = false, sof2 = false;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    // Inside entropy-coded data an 0xFF byte is followed by a stuffed zero or a restart marker, so
    // compressed pixels cannot imitate either frame header.
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) sof0 = true;
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC2) sof2 = true;
  }
  EXPECT_TRUE(sof0);
  EXPECT_FALSE(sof2);

  auto size = readJpegSize(bytes);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 64);
  EXPECT_EQ(size->height, 48);

  auto rgba = decodeJpeg(bytes, PixelOrder::rgba);
  auto bgra = decodeJpeg(bytes, PixelOrder::bgra);
  ASSERT_TRUE(rgba && bgra);
  // With edges at x = 32 and y = 24, pixel (8, 8) lies well inside the top left quadrant. The
  // tolerance of 12 allows for lossy coding.
  const auto* topLeft = rgba->at(8, 8);
  EXPECT_NEAR(topLeft[0], 255, 12);
  EXPECT_NEAR(topLeft[1], 200, 12);
  EXPECT_EQ(topLeft[3], 255);
  EXPECT_EQ(bgra->at(8, 8)[2], topLeft[0]);
  EXPECT_EQ(bgra->order, PixelOrder::bgra);
}

TEST(Jpeg, GarbageIsAnErrorNotACrash) {
  Bytes garbage(100, 0x42);
  EXPECT_FALSE(readJpegSize(garbage));
  EXPECT_FALSE(decodeJpeg(garbage, PixelOrder::rgba));
  Image empty;
  EXPECT_FALSE(encodeJpeg(empty));
}

TEST(Jpeg, ProgressiveScansAreBoundedAndWarningsStopTheDecoder) {
  using kolibrant::testing::repeatedScanJpeg;
  struct Case {
    const char* what;
    Bytes jpeg;
    bool decodes;
  } cases[] = {
      {"a progressive file as encoded", repeatedScanJpeg(256, 128, 0), true},
      {"one AC scan again", repeatedScanJpeg(256, 128, 1), false},
      {"an AC scan 5,000 times more", repeatedScanJpeg(256, 128, 5000), false},
  };
  // A single repeated scan must already fail; the case with 5,000 shows that the refusal also
  // holds at a size where decoding every scan would be costly.
  for (const auto& c : cases) {
    auto image = decodeJpeg(c.jpeg, PixelOrder::bgra);
    EXPECT_EQ(static_cast<bool>(image), c.decodes) << c.what;
    if (image) {
      EXPECT_EQ(image->at(100, 100)[0], 128) << c.what;
    }
  }

  // Cut off inside the data: a warning, so no half-grey picture either.
  auto baseline = encodeJpeg(pattern(640, 480));
  ASSERT_TRUE(baseline);
  // Only the tail goes, so the header stays whole and the size can still be read; the failure
  // below therefore comes from the missing data.
  Bytes cut(baseline->data(), baseline->data() + baseline->size() - 40);
  ASSERT_TRUE(readJpegSize(cut));
  EXPECT_FALSE(decodeJpeg(cut, PixelOrder::rgba));
}
