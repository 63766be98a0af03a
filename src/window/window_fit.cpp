/*
 * Cuts a wanted size to the work area and centres it: a width of 1200 in 1000 becomes 1000 at the
 * left edge.
 */
#include "window/window_fit.h"

#include <algorithm>

namespace kolibrant::window {

WindowBox startBox(ScreenArea work, int width, int height) {
  const int w = std::min(width, work.width()), h = std::min(height, work.height());
  return {work.left + (work.width() - w) / 2, work.top + (work.height() - h) / 2, w, h};
}

ScreenSize minimumSize(ScreenArea work, int width, int height) {
  return {std::min(width, work.width()), std::min(height, work.height())};
}

}  // namespace kolibrant::window
