#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/pixel_pool.h"

namespace kolibrant {

// Leaves new elements uninitialised: a frame's pixels are always written in full right
// after allocation, and zeroing 8 MB first costs a millisecond per frame. Large buffers
// come from and go back to the shared PixelPool.
template <class T>
struct PixelAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = PixelAllocator<U>;
  };
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(PixelPool::shared().take(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { PixelPool::shared().give(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using PixelBuffer = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

// Byte order of one 4-byte pixel. Captures are RGBA; frames decoded for drawing on
// Windows are BGRA, which is what a 32-bit DIB section wants.
enum class PixelOrder { rgba, bgra };

// A picture with rows from top to bottom and no padding between rows.
struct Image {
  int width = 0;
  int height = 0;
  PixelOrder order = PixelOrder::rgba;
  PixelBuffer pixels;  // width * height * 4 bytes

  // A picture whose pixels are not initialised yet.
  static Image uninitialised(int width, int height, PixelOrder order = PixelOrder::rgba) {
    return Image{width, height, order, PixelBuffer(static_cast<std::size_t>(width) * height * 4)};
  }
  // A picture of zero bytes (transparent black).
  static Image blank(int width, int height, PixelOrder order = PixelOrder::rgba) {
    Image image = uninitialised(width, height, order);
    std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{0});
    return image;
  }
  [[nodiscard]] std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }
  [[nodiscard]] std::uint8_t* at(int x, int y) { return pixels.data() + y * stride() + x * 4; }
  [[nodiscard]] const std::uint8_t* at(int x, int y) const { return pixels.data() + y * stride() + x * 4; }
};

}  // namespace kolibrant
