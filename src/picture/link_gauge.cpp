#include "picture/link_gauge.h"

#include <algorithm>

namespace kolibrant {
namespace {

// An answer up to this size is mostly the link's delay; from this size on mostly its speed.
constexpr std::size_t delayAnswer = 4 * 1024;
constexpr std::size_t speedAnswer = 16 * 1024;
// A part of the screen this large tells what the whole would weigh.
constexpr double telling = 0.25;
// What a whole frame of each step weighs beside the plain one, as measured on busy
// 1920 x 1080 screens; only a guess until a frame of that step has come.
constexpr std::array<double, maxLighter + 1> stepWeight = {1.0, 0.5, 0.27, 0.09};
// What a whole busy screen weighs at the plain step, in bytes a pixel: photos, pages
// full of pictures, a video; some 400 kB at 1920 x 1080.
constexpr double busyBytesPerPixel = 0.2;
// Below this a transfer is not told apart from nothing.
constexpr double shortest = 100e-6;

double seconds(std::chrono::microseconds d) { return static_cast<double>(d.count()) / 1e6; }

}  // namespace

double LinkGauge::wholeSeconds(int step) const {
  if (rate_ <= 0) return -1;
  const double busy = static_cast<double>(pixels_) * busyBytesPerPixel * stepWeight[step];
  if (wholeBytes_[step] > 0) return std::max(wholeBytes_[step], busy) / rate_;
  // From the nearest step whose weight is known.
  for (int distance = 1; distance <= maxLighter; ++distance) {
    for (int other : {step - distance, step + distance}) {
      if (other < 0 || other > maxLighter || wholeBytes_[other] <= 0) continue;
      return std::max(wholeBytes_[other] * stepWeight[step] / stepWeight[other], busy) / rate_;
    }
  }
  return busy > 0 ? busy / rate_ : -1;
}

int LinkGauge::take(const AnswerCost& answer) {
  const int step = std::clamp(answer.lighter, 0, maxLighter);
  if (answer.pixels > 0) pixels_ = answer.pixels;
  const double spent = std::max(0.0, seconds(answer.took) - seconds(answer.hostCost));
  if (answer.bytes <= delayAnswer) {
    delay_ = delay_ < 0 ? spent : delay_ + (spent - delay_) / 4;
    return step_;
  }
  if (answer.share >= telling) wholeBytes_[step] = static_cast<double>(answer.bytes) / std::min(answer.share, 1.0);
  if (answer.bytes < speedAnswer) return step_;
  const double sample = static_cast<double>(answer.bytes) / std::max(spent - std::max(delay_, 0.0), shortest);
  // A link that got slower (a VPN that starts to share its upload, a LAN left for home) is
  // believed at once: one more busy frame at the old pace would take seconds. One that got
  // faster is believed by halves, so that a single quick answer does not undo the step.
  rate_ = rate_ <= 0 || sample < rate_ ? sample : (rate_ + sample) / 2;

  const double budget = seconds(budget_);
  int fits = 0;
  while (fits < maxLighter && wholeSeconds(fits) > budget) ++fits;
  if (fits > step_) {
    step_ = fits;
  } else if (step_ > 0) {
    const double back = wholeSeconds(step_ - 1);
    if (back >= 0 && back <= budget / 2) --step_;
  }
  return step_;
}

}  // namespace kolibrant
