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
  Codec codec(true);
  tjhandle handle = codec.get();
  if (handle == nullptr) return fail("JPEG-codering is niet beschikbaar");
  if (image.width < 1 || image.height < 1 || image.pixels.size() < image.stride() * image.height) {
    return fail("Ongeldig beeld voor JPEG");
  }
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(handle, image.pixels.data(), image.width, static_cast<int>(image.stride()), image.height,
                       image.order == PixelOrder::bgra ? TJPF_BGRX : TJPF_RGBX, &out, &size, TJSAMP_420, quality, 0);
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
  int format = order == PixelOrder::bgra ? TJPF_BGRA : TJPF_RGBA;
  // The alpha byte of a decoded pixel is always 255 with the A formats. A peer's bytes
  // must not buy unbounded work: a small progressive file can repeat a tiny scan
  // hundreds of thousands of times, and each pass touches every block of the picture.
  // The scan limit (500) refuses such a file at once; stopping on warnings refuses
  // damaged data instead of decoding on through it.
  constexpr int bounded = TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING;
  if (tjDecompress2(codec.get(), jpeg.data(), jpeg.size(), image.pixels.data(), image.width,
                    static_cast<int>(image.stride()), image.height, format, bounded) != 0) {
    return fail(codecError("JPEG-decodering mislukt", codec.get()));
  }
  return image;
}

}  // namespace kolibrant
