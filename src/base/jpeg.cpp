#include "base/jpeg.h"

#include <string>

#include <turbojpeg.h>

namespace kolibrant {
namespace {

// A handle per call: handles must not be shared between threads, and thread_local
// objects with destructors are unsafe in statically linked mingw programs. Making one
// costs microseconds next to the milliseconds of a frame.
class Codec {
 public:
  explicit Codec(bool compress) : handle_(compress ? tjInitCompress() : tjInitDecompress()) {}
  ~Codec() {
    if (handle_ != nullptr) tjDestroy(handle_);
  }
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;
  tjhandle get() const { return handle_; }

 private:
  tjhandle handle_;
};

Error codecError(std::string_view what, tjhandle handle) {
  return Error(std::string(what) + ": " + tjGetErrorStr2(handle));
}


}  // namespace

JpegBuffer::JpegBuffer(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

void JpegBuffer::Free::operator()(std::uint8_t* p) const { tjFree(p); }

Result<JpegBuffer> encodeJpeg(const Image& image, int quality) {
  return encodeJpegRegion(image, PixelRect{0, 0, image.width, image.height}, quality);
}

Result<JpegBuffer> encodeJpegRegion(const Image& image, PixelRect region, int quality) {
  Codec codec(true);
  tjhandle handle = codec.get();
  if (handle == nullptr) return fail("JPEG-codering is niet beschikbaar");
  if (image.width < 1 || image.height < 1 || image.pixels.size() < image.stride() * image.height ||
      region.x < 0 || region.y < 0 || region.width < 1 || region.height < 1 ||
      region.width > image.width - region.x || region.height > image.height - region.y) {
    return fail("Ongeldig beeld voor JPEG");
  }
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(handle, image.at(region.x, region.y), region.width, static_cast<int>(image.stride()),
                       region.height, image.order == PixelOrder::bgra ? TJPF_BGRX : TJPF_RGBX, &out, &size,
                       TJSAMP_420, quality, 0);
  JpegBuffer buffer(out, size);
  if (rc != 0) return fail(codecError("JPEG-codering mislukt", handle));
  return buffer;
}

namespace {

Result<JpegSize> readSize(tjhandle handle, ByteView jpeg) {
  if (handle == nullptr) return fail("JPEG-decodering is niet beschikbaar");
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colorspace) != 0) {
    return fail(codecError("Ongeldige JPEG-kop", handle));
  }
  return JpegSize{width, height};
}

Status decodeInto(tjhandle handle, ByteView jpeg, JpegSize size, Image& target, int x, int y) {
  int format = target.order == PixelOrder::bgra ? TJPF_BGRA : TJPF_RGBA;
  // The alpha byte of a decoded pixel is always 255 with the A formats. A peer's bytes
  // must not buy unbounded work: a small progressive file can repeat a tiny scan
  // hundreds of thousands of times, and each pass touches every block of the picture.
  // The scan limit (500) refuses such a file at once; stopping on warnings refuses
  // damaged data instead of decoding on through it. Fast upsampling widens chroma
  // within each block, which keeps a region decoded alone equal to the whole picture's.
  constexpr int bounded = TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING | TJFLAG_FASTUPSAMPLE;
  if (tjDecompress2(handle, jpeg.data(), jpeg.size(), target.at(x, y), size.width,
                    static_cast<int>(target.stride()), size.height, format, bounded) != 0) {
    return fail(codecError("JPEG-decodering mislukt", handle));
  }
  return {};
}

}  // namespace

Result<JpegSize> readJpegSize(ByteView jpeg) {
  Codec codec(false);
  return readSize(codec.get(), jpeg);
}

Result<Image> decodeJpeg(ByteView jpeg, PixelOrder order) {
  Codec codec(false);
  auto size = readSize(codec.get(), jpeg);
  if (!size) return fail(size.error());
  Image image = Image::uninitialised(size->width, size->height, order);
  if (auto decoded = decodeInto(codec.get(), jpeg, *size, image, 0, 0); !decoded) return fail(decoded.error());
  return image;
}

Status decodeJpegInto(ByteView jpeg, Image& target, int x, int y) {
  Codec codec(false);
  auto size = readSize(codec.get(), jpeg);
  if (!size) return fail(size.error());
  if (x < 0 || y < 0 || size->width > target.width - x || size->height > target.height - y) {
    return fail("JPEG past niet in het beeld");
  }
  return decodeInto(codec.get(), jpeg, *size, target, x, y);
}

}  // namespace kolibrant
