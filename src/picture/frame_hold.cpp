/*
 * Turns a request's wait preference into a bounded hold time, and spaces looks for a change by
 * what the last one cost.
 */
#include "picture/frame_hold.h"

#include <algorithm>

namespace kolibrant {

std::optional<std::chrono::milliseconds> waitOf(const WireList& preferences, std::chrono::milliseconds longest) {
  const WireToken* token = findToken(preferences, waitPreference);
  // At most four digits, so std::stoi below cannot overflow or throw.
  if (!token || token->value.empty() || token->value.size() > 4 ||
      !std::all_of(token->value.begin(), token->value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::chrono::seconds asked(std::stoi(token->value));
  if (asked < std::chrono::seconds(1) || longest <= std::chrono::milliseconds(0)) return std::nullopt;
  return std::min<std::chrono::milliseconds>(asked, longest);
}

std::chrono::milliseconds pauseAfterLook(std::chrono::steady_clock::duration lookCost,
                                         std::chrono::steady_clock::duration sinceChange, const HoldTimings& timings) {
  if (sinceChange < timings.quickAfterChange) return timings.between;
  // At least 1, as the next line divides by it.
  const int percent = std::clamp(timings.lookPercent, 1, 100);
  // At 10 percent a 12 ms look gives 12 * 90 / 10 = 108 ms.
  const auto share = std::chrono::duration_cast<std::chrono::milliseconds>(lookCost * (100 - percent) / percent);
  // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
  return std::clamp(share, timings.between, std::max(timings.between, timings.longestBetween));
}

}  // namespace kolibrant
