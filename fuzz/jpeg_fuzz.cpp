// A frame as the viewer receives it: the header check first, then the bounded decode.
#include "base/jpeg.h"
#include "fuzz_input.h"
#include "session/viewer.h"

using namespace kolibrant;

namespace {
// The viewer decodes up to 7680 x 4320; the fuzzer stops at a megapixel so that one run
// stays fast and small. The header check runs on every input.
constexpr long long fuzzPixelLimit = 1 << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteView jpeg = fuzz::bytes(data, size);
  auto header = readJpegSize(jpeg);
  if (!header || header->width < 1 || header->height < 1 || header->width > maxFrameWidth ||
      header->height > maxFrameHeight || static_cast<long long>(header->width) * header->height > fuzzPixelLimit) {
    return 0;
  }
  auto image = decodeJpeg(jpeg, PixelOrder::bgra);
  if (image && (image->width != header->width || image->height != header->height)) fuzz::broken();
  return 0;
}
