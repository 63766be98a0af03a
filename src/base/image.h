#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/pixel_pool.h"

namespace kolibrant {

// The bytes of a picture. A new buffer is left uninitialised: a frame's pixels are always
// written in full right after allocation, and zeroing 8 MB first costs a millisecond per
// frame. Large buffers come from and go back to the shared PixelPool. No byte is
// constructed or destroyed one at a time, not even in a build without optimisation, where a
// std::vector with its own allocator walks every byte of a 7680 x 4320 picture twice.
class PixelBuffer {
 public:
  using value_type = std::uint8_t;
  using iterator = std::uint8_t*;
  using const_iterator = const std::uint8_t*;

  PixelBuffer() = default;
  explicit PixelBuffer(std::size_t size)
      : data_(size == 0 ? nullptr : static_cast<std::uint8_t*>(PixelPool::shared().take(size))), size_(size) {}
  PixelBuffer(const PixelBuffer& other) : PixelBuffer(other.size_) {
    if (size_ != 0) std::memcpy(data_, other.data_, size_);
  }
  PixelBuffer(PixelBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  PixelBuffer& operator=(PixelBuffer other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~PixelBuffer() {
    if (data_ != nullptr) PixelPool::shared().give(data_, size_);
  }

  [[nodiscard]] std::uint8_t* data() { return data_; }
  [[nodiscard]] const std::uint8_t* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return data_[i]; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }

  friend bool operator==(const PixelBuffer& a, const PixelBuffer& b) {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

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
