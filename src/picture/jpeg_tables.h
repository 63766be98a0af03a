#pragma once

#include <string>

#include "base/bytes.h"
#include "base/error.h"

namespace kolibrant {

// A small tile's JPEG is mostly its tables: the quantisation and Huffman tables and the
// JFIF header come to some 600 bytes, where the few glyphs a keystroke changes take a few
// hundred. Our encoder writes the same tables for every picture of a quality, so a tile
// can travel without them (an abbreviated JPEG) and the viewer puts back the ones its own
// encoder writes at that quality.

// `jpeg` without its JFIF header and tables. Refuses what is not a JPEG whose segments
// up to the scan are whole.
Result<std::string> withoutTables(ByteView jpeg);

// The JPEG that `abbreviated` was made from at `quality` (1..100): the tables this side's
// encoder writes at that quality put back after its start. Refuses what does not start as
// a JPEG and a quality out of range.
Result<std::string> withTables(ByteView abbreviated, int quality);

}  // namespace kolibrant
