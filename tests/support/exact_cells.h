#pragma once

#include "base/image.h"

namespace kolibrant::testing {

// What a viewer that takes tiles of few colours without loss may hold for `screen`: each
// tile cell as `jpegShown` (the screen as a whole JPEG frame shows it), or the screen's own
// pixels where `received` holds exactly those. Comparing `received` with it passes only
// when every cell is one of the two.
Image exactWhereReceived(Image jpegShown, const Image& received, const Image& screen);

}  // namespace kolibrant::testing
