#pragma once

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/image.h"
#include "base/jpeg.h"

namespace kolibrant {

// A frame answer that carries only the changed parts of the screen: the pictures of a few
// rectangles of the new frame, to be laid over the frame the helper already holds. Our
// viewer asks for it in Accept; any other peer gets whole JPEG frames.
inline constexpr std::string_view tilesMediaType = "application/vnd.kolibrant.tiles";
inline constexpr std::size_t maxTiles = 4096;

// The body, all numbers big-endian:
//   "KTIL", version (1 byte, 1), frame width and height (2 bytes each), tile count (2),
//   then per tile: x, y, width, height (2 bytes each), JPEG length (4), the JPEG.
// Every tile lies inside the frame with x and y on the jpegBlock grid, and its width and
// height are multiples of jpegBlock unless it reaches the frame's edge; together the
// tiles cover at most the frame's area once. Nothing follows the last tile.

// The rectangles of jpegBlock cells in which `after` differs from `before` (same size and
// pixel order), joined into few rectangles on the grid. Empty when nothing changed; no
// answer once they would cover more than `enough` pixels: a change that large is sent
// whole, and comparing the rest of the screen would only add to its cost.
std::optional<std::vector<PixelRect>> changedRegions(const Image& before, const Image& after,
                                                     long long enough = std::numeric_limits<long long>::max());

// The tile answer for `frame` that carries `regions` (from changedRegions, at most maxTiles).
Result<std::string> encodeTiles(const Image& frame, std::span<const PixelRect> regions);

// Lays the tiles of `body` over `picture`, whose size the body must name. Refuses a body
// that breaks any rule above or holds a tile the JPEG decoder refuses; the picture may
// then be partly written.
Status applyTiles(ByteView body, Image& picture);

}  // namespace kolibrant
