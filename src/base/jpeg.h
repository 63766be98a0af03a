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

// Chroma subsampling makes a block of 16 x 16 pixels the unit the coder works in: a
// region that starts on this grid is coded exactly as the same region of the whole
// picture (see decodeJpeg).
inline constexpr int jpegBlock = 16;

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
// The pixels of `region` (inside `image`) as a picture of their own, encoded as encodeJpeg does.
Result<JpegBuffer> encodeJpegRegion(const Image& image, PixelRect region, int quality = frameQuality);

struct JpegSize {
  int width;
  int height;
};
// Reads only the header: cheap, so a size check can come before any decoding.
Result<JpegSize> readJpegSize(ByteView jpeg);

// Refuses, rather than decodes on through, a file with a warning (damaged or cut-off
// data) or with more than 500 progressive scans. Chroma is widened block by block, never
// smoothed across blocks: a picture's region that starts on the jpegBlock grid then
// decodes to the very pixels the same region of the whole picture decodes to.
Result<Image> decodeJpeg(ByteView jpeg, PixelOrder order);
// The same decoding into `target` at (x, y), in the target's pixel order: the JPEG's size
// must fit there. On failure the region may be partly written.
Status decodeJpegInto(ByteView jpeg, Image& target, int x, int y);

}  // namespace kolibrant
