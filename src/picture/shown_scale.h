#pragma once

#include <string_view>

#include "net/wire_extensions.h"

namespace kolibrant {

// Our viewer says with `Prefer: shown=2` on GET /frame that its window draws the picture
// at half the screen's width and height or smaller, and with none (or `shown=1`) that it
// draws it larger. A host that takes it sends such a viewer its tiles at half width and
// height (scale 2 of the tile answer, frame_tiles.h) at plain quality, a whole changed
// screen too, and names `shown=2` in Preference-Applied; the picture the viewer holds keeps
// the screen's own size. Once the viewer no longer says it, the host answers it with a
// whole frame at full size, as what it holds would be blurred at the size it now shows.
// Only tiles can be half size: a viewer that takes none gets what it got without it.
inline constexpr std::string_view shownPreference = "shown";
inline constexpr int maxShown = 2;

// The fraction a Prefer list names: 1 without one or when it is not a plain number, at
// most maxShown.
int shownOf(const WireList& preferences);

// The fraction to name for a picture of `width` by `height` pixels that the window draws
// at `drawnWidth` by `drawnHeight`: 2 when drawn at half or smaller on both axes, else 1.
int shownFraction(int width, int height, int drawnWidth, int drawnHeight);

}  // namespace kolibrant
