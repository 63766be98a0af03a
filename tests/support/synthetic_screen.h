#pragma once

#include "base/image.h"

namespace kolibrant::testing {

// A desktop-like picture: a title bar, flat window areas, lines of sharp-edged "text"
// and a photo-like region, so that JPEG sizes and timings resemble a real screen.
Image syntheticScreen(int width, int height);
// A busy, photo-like picture: smooth colour fields with fine grain, different per seed.
Image busyScreen(int width, int height, unsigned seed);
// `screen` with every pixel changed: what a whole busy screen replaced looks like.
Image replaced(const Image& screen);

}  // namespace kolibrant::testing
