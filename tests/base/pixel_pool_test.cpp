/*
 * Tests the pool that keeps returned pixel buffers for reuse, first directly through take and
 * give, then through images that draw their pixels from it. A spare serves only a request of its
 * exact size, and the oldest spares give way when a bound is reached.
 */
#include "base/pixel_pool.h"

#include <gtest/gtest.h>

#include "base/image.h"

namespace kolibrant {
namespace {

constexpr std::size_t mebibyte = std::size_t{1} << 20;

TEST(PixelPool, AGivenBackBufferServesTheNextOfItsSizeOnly) {
  PixelPool pool;
  void* frame = pool.take(8 * mebibyte);
  pool.give(frame, 8 * mebibyte);
  EXPECT_EQ(pool.spareBytes(), 8 * mebibyte);
  void* other = pool.take(4 * mebibyte);
  EXPECT_NE(other, frame);
  // The 4 MiB request left the larger spare untouched, so it is still there for its own size.
  EXPECT_EQ(pool.take(8 * mebibyte), frame);
  EXPECT_EQ(pool.spareBytes(), 0u);
  pool.give(frame, 8 * mebibyte);
  pool.give(other, 4 * mebibyte);
}

TEST(PixelPool, SparesAreBoundedInNumberAndBytesAndSmallOnesAreNotKept) {
  struct Case {
    std::vector<std::size_t> given;  // in this order
    std::size_t spareBytes;
  };
  const Case cases[] = {
      {{mebibyte - 1, 1000}, 0},
      {{mebibyte, 2 * mebibyte, 3 * mebibyte, 4 * mebibyte, 5 * mebibyte}, 14 * mebibyte},  // the oldest went
      {{8 * mebibyte, PixelPool::maxSpareBytes}, PixelPool::maxSpareBytes},
      {{PixelPool::maxSpareBytes + 1, 8 * mebibyte}, 8 * mebibyte},
      {{100 * mebibyte, 30 * mebibyte, 8 * mebibyte}, 38 * mebibyte},
  };
  for (const Case& c : cases) {
    PixelPool pool;
    // Sizes within a case differ, so no take is served from a spare and each give offers a new
    // buffer. Of 1 to 5 MiB the first is dropped, leaving 2 + 3 + 4 + 5 = 14.
    for (std::size_t bytes : c.given) pool.give(pool.take(bytes), bytes);
    EXPECT_EQ(pool.spareBytes(), c.spareBytes) << c.given.size() << " buffers";
    pool.release();
    EXPECT_EQ(pool.spareBytes(), 0u);
  }
}

TEST(PixelPool, AFrameOfTheSameSizeReusesTheLastOnesPixels) {
  const std::uint8_t* first = nullptr;
  {
    // The inner scope destroys this image before the next is made, which returns its buffer; first
    // is only compared afterwards, never read through.
    Image frame = Image::uninitialised(1920, 1080);
    first = frame.pixels.data();
  }
  Image next = Image::uninitialised(1920, 1080);
  EXPECT_EQ(next.pixels.data(), first);
  Image moved = std::move(next);
  EXPECT_EQ(moved.pixels.data(), first);
}

}  // namespace
}  // namespace kolibrant
