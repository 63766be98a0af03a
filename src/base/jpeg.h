#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/bytes.h"
#include "base/error.h"
#include "base/image.h"

namespace kolibrant {

inline constexpr int frameQuality = 67;

// A compressed picture in a buffer owned by the codec, handed on without copying.
class JpegBuffer {
 public:
  JpegBuffer() = default;
  JpegBuffer(std::uint8_t* data, std::size_t size);
  [[nodiscard]] const std::uint8_t* data() const { return data_.get(); }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] ByteView view() const { return {data_.get(), size_}; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t, Free> data_;
  std::size_t size_ = 0;
};

// Baseline JPEG with 4:2:0 chroma subsampling.
Result<JpegBuffer> encodeJpeg(const Image& image, int quality = frameQuality);

struct JpegSize {
  int width;
  int height;
};
// Reads only the header: cheap, so a size check can come before any decoding.
Result<JpegSize> readJpegSize(ByteView jpeg);

// Refuses, rather than decodes on through, a file with a warning (damaged or cut-off
// data) or with more than 500 progressive scans.
Result<Image> decodeJpeg(ByteView jpeg, PixelOrder order);

}  // namespace kolibrant
