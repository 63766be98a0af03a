#include "picture/shown_scale.h"

#include <algorithm>

namespace kolibrant {

int shownOf(const WireList& preferences) {
  const WireToken* token = findToken(preferences, shownPreference);
  if (!token || token->value.empty() ||
      !std::all_of(token->value.begin(), token->value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 1;
  }
  // Any smaller fraction than the smallest this side knows is that one.
  std::string_view digits = token->value;
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  return digits.empty() ? 1 : digits.size() > 1 ? maxShown : std::clamp(digits[0] - '0', 1, maxShown);
}

int shownFraction(int width, int height, int drawnWidth, int drawnHeight) {
  if (width < 1 || height < 1 || drawnWidth < 1 || drawnHeight < 1) return 1;
  const bool half = 2LL * drawnWidth <= width && 2LL * drawnHeight <= height;
  return half ? 2 : 1;
}

}  // namespace kolibrant
