#include "picture/shown_scale.h"

#include <algorithm>

namespace kolibrant {

int shownOf(const WireList& preferences) {
  // Any smaller fraction than the smallest this side knows is that one.
  return std::max(1, smallNumberOf(preferences, shownPreference, maxShown).value_or(1));
}

int shownFraction(int width, int height, int drawnWidth, int drawnHeight) {
  if (width < 1 || height < 1 || drawnWidth < 1 || drawnHeight < 1) return 1;
  const bool half = 2LL * drawnWidth <= width && 2LL * drawnHeight <= height;
  return half ? 2 : 1;
}

}  // namespace kolibrant
