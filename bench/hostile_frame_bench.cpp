// A hostile sharing pc's frame: the largest picture (7680 x 4320, grey, progressive)
// with one tiny AC scan repeated. Prints what the viewer's bounded decode costs to refuse
// it, next to what an unbounded decoder spends on a few hundred such scans (processor
// time).
#include <ctime>
#include <cstdio>

#include <turbojpeg.h>

#include "base/jpeg.h"
#include "hostile_jpeg.h"
#include "session/viewer.h"

using namespace kolibrant;

namespace {

// Processor time of this process: the machine may be shared, and waiting for a core
// is not the decoder's cost.
template <class Step>
double millis(Step step) {
  std::clock_t started = std::clock();
  step();
  return 1000.0 * static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
}

// TurboJPEG without the flags the viewer uses: every scan is decoded.
bool decodeUnbounded(const Bytes& jpeg, Image& image) {
  tjhandle handle = tjInitDecompress();
  int rc = tjDecompress2(handle, jpeg.data(), jpeg.size(), image.pixels.data(), image.width,
                         static_cast<int>(image.stride()), image.height, TJPF_BGRA, 0);
  tjDestroy(handle);
  return rc == 0;
}

}  // namespace

int main() {
  constexpr int hostileScans = 5000, sampleScans = 200;
  Bytes hostile = testing::repeatedScanJpeg(maxFrameWidth, maxFrameHeight, hostileScans);
  Bytes sample = testing::repeatedScanJpeg(maxFrameWidth, maxFrameHeight, sampleScans);
  Bytes plain = testing::repeatedScanJpeg(maxFrameWidth, maxFrameHeight, 0);
  Bytes once = testing::repeatedScanJpeg(maxFrameWidth, maxFrameHeight, 1);

  bool refused = false;
  double bounded = millis([&] { refused = !decodeJpeg(hostile, PixelOrder::bgra); });
  double onceMore = millis([&] { (void)decodeJpeg(once, PixelOrder::bgra); });
  double honest = millis([&] { (void)decodeJpeg(plain, PixelOrder::bgra); });
  Image image = Image::uninitialised(maxFrameWidth, maxFrameHeight, PixelOrder::bgra);
  double unbounded = millis([&] { decodeUnbounded(sample, image); });
  double perScan = unbounded / sampleScans;

  std::printf("hostile frame: %d x %d, %d repeated AC scans in %zu bytes\n", maxFrameWidth, maxFrameHeight,
              hostileScans, hostile.size());
  std::printf("  bounded decode (the viewer's):   %8.1f ms, %s\n", bounded, refused ? "refused" : "DECODED");
  std::printf("  bounded, the scan repeated once: %8.1f ms\n", onceMore);
  std::printf("  the same picture, scans once:    %8.1f ms\n", honest);
  std::printf("  unbounded decode of %d scans:   %8.1f ms (%.2f ms a scan; %d scans would take about %.0f s)\n",
              sampleScans, unbounded, perScan, hostileScans, perScan * hostileScans / 1000);
  return refused ? 0 : 1;
}
