// Frame pipeline at 1920 x 1080: what one frame costs from the host's capture callback
// through JPEG, TLS and the viewer's decode into drawing pixels, next to the floor of a
// bare TurboJPEG encode and decode of the same picture in one process.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "base/jpeg.h"
#include "session/host.h"
#include "session/viewer.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using Millis = std::chrono::duration<double, std::milli>;

namespace {

constexpr int width = 1920, height = 1080;
constexpr int warmup = 5, rounds = 60;

template <class Step>
double medianMillis(Step step) {
  for (int i = 0; i < warmup; ++i) step();
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    auto started = std::chrono::steady_clock::now();
    step();
    times.push_back(Millis(std::chrono::steady_clock::now() - started).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  const Image screen = testing::syntheticScreen(width, height);
  std::size_t jpegBytes = 0;

  double floor = medianMillis([&] {
    auto jpeg = encodeJpeg(screen);
    jpegBytes = jpeg->size();
    auto decoded = decodeJpeg(jpeg->view(), PixelOrder::bgra);
    if (!decoded) std::abort();
  });

  // The capture callback hands over a fresh copy, as a real capture fills new memory.
  auto h = newHost(
      "127.0.0.1", true, [](const Context&, const std::string&) { return true; },
      [&]() -> Result<Image> { return screen; }, [](const event&) -> Status { return {}; }, {});
  if (!h) {
    std::fprintf(stderr, "host: %s\n", h.error().text().c_str());
    return 1;
  }
  auto v = dial(Context(), (*h)->invite().Address, (*h)->invite().Fingerprint, (*h)->invite().Secret);
  if (!v) {
    std::fprintf(stderr, "dial: %s\n", v.error().text().c_str());
    return 1;
  }
  double pipeline = medianMillis([&] {
    auto frame = (*v)->frame(Context());
    if (!frame) {
      std::fprintf(stderr, "frame: %s\n", frame.error().text().c_str());
      std::abort();
    }
  });
  (*v)->leave();
  (*h)->stop();

  std::printf("picture: %d x %d, JPEG quality %d, %zu bytes\n", width, height, frameQuality, jpegBytes);
  std::printf("bare encode + decode: %.2f ms per frame (median of %d)\n", floor, rounds);
  std::printf("pipeline capture -> JPEG -> TLS -> decode -> BGRA: %.2f ms per frame (median of %d)\n", pipeline,
              rounds);
  std::printf("ratio_to_floor: %.3f\n", pipeline / floor);
  return 0;
}
