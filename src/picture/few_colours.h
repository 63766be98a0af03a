#pragma once

#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/image.h"
#include "base/jpeg.h"

namespace kolibrant {

// Text, window frames and buttons are mostly a handful of colours: such a tile goes
// without loss, and then weighs a fraction of a JPEG, whose blocks also blur the edges of
// glyphs. The bytes, row by row through the tile's rectangle:
//   the number of colours n (1 byte, 1..fewColoursMost), then n colours of red, green and
//   blue (1 byte each), then runs until every pixel of the rectangle is told: one byte,
//   its high four bits a colour's place in the list or aboveRun for the pixels just above
//   (never in the first row), its low four bits the run's length 1..15, or 0 for a length
//   of 16 and more that follows as a base-128 number (low seven bits first, the high bit
//   set on every byte but the last, at most 4 bytes) of the length less 16.
// A run may go on past the end of a row; no byte follows the last run.
inline constexpr int fewColoursMost = 15;
inline constexpr int aboveRun = 15;

// The bytes of `r` of `frame`, none when it holds more than fewColoursMost colours. The
// fourth byte of a pixel is not kept: it is 255 once laid.
std::optional<std::string> encodeFewColours(const Image& frame, PixelRect r);
// Lays the bytes of a tile over `r` of `picture`; false when they break a rule above, and
// `r` may then be partly written. `r` must lie inside the picture.
bool layFewColours(ByteView bytes, Image& picture, PixelRect r);

}  // namespace kolibrant
