#pragma once

#include "base/image.h"

namespace kolibrant::testing {

// A desktop-like picture: a title bar, flat window areas, lines of sharp-edged "text"
// and a photo-like region, so that JPEG sizes and timings resemble a real screen.
Image syntheticScreen(int width, int height);
// A busy, photo-like picture: smooth colour fields with fine grain, different per seed.
Image busyScreen(int width, int height, unsigned seed);

}  // namespace kolibrant::testing
