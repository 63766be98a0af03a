#pragma once

#include "app/core/ports.h"
#include "base/image.h"

namespace kolibrant::app {

// A decoded frame made ready for drawing as a top-down 32-bit picture. BGRA frames (what
// the viewer decodes) move in without a copy; RGBA pictures are swapped in place.
bitmap toBitmap(Image image);

}  // namespace kolibrant::app
