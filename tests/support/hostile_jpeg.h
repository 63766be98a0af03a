#pragma once

#include "base/bytes.h"

namespace kolibrant::testing {

// A grey progressive JPEG of `width` x `height` whose last AC scan follows itself
// `repeats` more times before the end marker: a few bytes per scan, yet every scan
// makes a decoder pass over every block of the picture. What a hostile sharing pc can
// send to make a viewer work for minutes.
Bytes repeatedScanJpeg(int width, int height, int repeats);

}  // namespace kolibrant::testing
