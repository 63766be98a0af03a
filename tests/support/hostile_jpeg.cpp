#include "hostile_jpeg.h"

#include <stdexcept>
#include <vector>

#include <turbojpeg.h>

namespace kolibrant::testing {
namespace {

struct Segment {
  std::size_t begin;
  std::size_t end;
};

Bytes progressiveGrey(int width, int height) {
  tjhandle handle = tjInitCompress();
  std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height, 128);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(handle, grey.data(), width, width, height, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 75,
                       TJFLAG_PROGRESSIVE);
  Bytes jpeg(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  if (rc != 0) throw std::runtime_error("progressive JPEG encoding failed");
  return jpeg;
}

// The scan that starts with the SOS marker at `sos`: its header and its entropy-coded
// data, up to the next marker that is neither a stuffed byte nor a restart marker.
Segment scanAt(const Bytes& jpeg, std::size_t sos) {
  std::size_t pos = sos + 2 + ((jpeg[sos + 2] << 8) | jpeg[sos + 3]);
  while (pos + 1 < jpeg.size()) {
    if (jpeg[pos] == 0xFF && jpeg[pos + 1] != 0x00 && (jpeg[pos + 1] < 0xD0 || jpeg[pos + 1] > 0xD7)) break;
    ++pos;
  }
  return {sos, pos};
}

}  // namespace

Bytes repeatedScanJpeg(int width, int height, int repeats) {
  Bytes jpeg = progressiveGrey(width, height);
  Segment lastAc{0, 0};
  std::size_t pos = 2;
  while (pos + 3 < jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xD9) {
    if (jpeg[pos + 1] == 0xDA) {
      Segment scan = scanAt(jpeg, pos);
      // Spectral selection start (Ss) above zero: an AC scan.
      std::size_t components = jpeg[pos + 4];
      if (jpeg[pos + 5 + 2 * components] > 0) lastAc = scan;
      pos = scan.end;
    } else {
      pos += 2 + ((jpeg[pos + 2] << 8) | jpeg[pos + 3]);
    }
  }
  if (lastAc.end == 0 || pos + 1 >= jpeg.size()) throw std::runtime_error("no AC scan found");
  Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(lastAc.begin),
             jpeg.begin() + static_cast<std::ptrdiff_t>(lastAc.end));
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(pos));
  out.reserve(out.size() + scan.size() * static_cast<std::size_t>(repeats) + 2);
  for (int i = 0; i < repeats; ++i) out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(pos), jpeg.end());
  return out;
}

}  // namespace kolibrant::testing
