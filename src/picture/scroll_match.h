#pragma once

#include <optional>
#include <vector>

#include "base/image.h"
#include "picture/frame_tiles.h"

namespace kolibrant {

// A page scrolled up or down inside `within` (the changed part of the screen, on the
// jpegBlock grid): the longest run of rows of `after` that `before` holds as they are, a
// number of rows higher or lower. None when no such run is worth a move: a scroll shifts
// most of what changed, and anything less is cheaper as tiles. Rows of one colour say
// nothing about where they came from and never decide the shift.
std::optional<AreaMove> findScroll(const Image& before, const Image& after, PixelRect within);

// The same, within the largest group of `changed` areas that lie close together: a page
// scrolls while a clock or a caret elsewhere changes too, and the rows of the two together
// are found nowhere.
std::optional<AreaMove> findScroll(const Image& before, const Image& after, const std::vector<PixelRect>& changed);

}  // namespace kolibrant
