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
#include "net/wire_extensions.h"

namespace kolibrant {

// A frame answer that carries only the changed parts of the screen: the pictures of a few
// rectangles of the new frame, to be laid over the frame the helper already holds. Our
// viewer asks for it in Accept; any other peer gets whole JPEG frames.
inline constexpr std::string_view tilesMediaType = "application/vnd.kolibrant.tiles";
inline constexpr std::size_t maxTiles = 4096;
// The largest picture a viewer takes, whole or laid together from tiles.
inline constexpr int maxFrameWidth = 7680;
inline constexpr int maxFrameHeight = 4320;

// The body, all numbers big-endian:
//   "KTIL", version (1 byte, 1), frame width and height (2 bytes each), tile count (2),
//   then per tile: x, y, width, height (2 bytes each), JPEG length (4), the JPEG.
// Version 2, which our host sends only to a viewer that asked for a lighter encoding, is
// the same but for one more byte per tile, the scale (1 or 2), after the height:
//   x, y, width, height (2 bytes each), scale (1), JPEG length (4), the JPEG,
// where the JPEG is width/scale by height/scale pixels, rounded up, and is laid over the
// tile's rectangle scaled up by `scale` (its last row and column cut to the rectangle).
// Version 3, which our host sends only to a viewer that asked for it (knownTablesPreference),
// adds the JPEG's quality (1..100) after the scale, and the JPEG comes without its JFIF
// header and tables, which the viewer puts back (jpeg_tables.h):
//   x, y, width, height (2 bytes each), scale (1), quality (1), JPEG length (4), the JPEG.
// Version 4, which our host sends only to a viewer that asked for it (movesPreference) as well
// as for version 3, starts with the areas of the picture that moved (a page scrolled): after
// the frame's height, a count of moves (1 byte, at most maxMoves) and per move the area it
// takes from and the place it goes to:
//   x, y, width, height, to x, to y (2 bytes each),
// both inside the frame; the viewer carries them out in order on the picture it holds,
// before the tiles. Then the tile count and the tiles as in version 3; with a move there
// may be no tiles.
// Version 5, which our host sends only to a viewer that asked for it (fewColoursPreference) as
// well as for version 4, is version 4 but that the count of moves may be 0, and a tile of
// scale 1 whose quality is 0 carries in place of a JPEG its pixels without loss, in few
// colours (few_colours.h).
// Every tile lies inside the frame with x and y on the jpegBlock grid, and its width and
// height are multiples of jpegBlock unless it reaches the frame's edge; together the
// tiles cover at most the frame's area once. Nothing follows the last tile.

// How the pictures of a tile answer are made. The plain look is what a whole frame
// has; anything else makes a lighter, blurred picture that the host sends sharp later.
struct TileLook {
  int quality = frameQuality;
  int scale = 1;  // 1, or 2 for half width and height
  bool knownTables = false;  // the tiles go without their tables (version 3)
  bool fewColours = false;   // a tile of few colours may go without loss (version 5)
};
// Our viewer says with `Prefer: known-tables` that it takes tiles without their tables.
inline constexpr std::string_view knownTablesPreference = "known-tables";
// About half the bytes of frameQuality on a busy screen, and small text stays readable.
inline constexpr int lighterQuality = 20;
// The lightest step's quality, at half width and height: about a fifteenth of the plain
// picture's bytes on a busy screen, where quality 20 at that size still took a tenth, so
// that a whole busy screen comes through a 2 Mbit/s link in about 0.2 s; coarse, but it
// is sharp again soon after the screen stands still.
inline constexpr int lightestQuality = 10;

// Our viewer asks for a lighter picture with `Prefer: lighter=N` on GET /frame: 1 a lower
// JPEG quality, 2 half width and height, 3 half width and height at a lower quality
// still; 0 or none the plain picture. The host
// names the step it took (never a lighter one) in Preference-Applied; to a viewer that shows
// the picture at half size (shown_scale.h) it sends half size as its plain look, and names
// it step 2.
inline constexpr std::string_view lighterPreference = "lighter";
inline constexpr int maxLighter = 3;
// The step a Prefer list asks for: 0 without one or when it is not a plain number, at
// most maxLighter.
int lighterOf(const WireList& preferences);
// How the tiles of a step look.
TileLook lookOf(int lighter);

// Our viewer says with `Prefer: moves` that it takes version 4.
inline constexpr std::string_view movesPreference = "moves";
inline constexpr std::size_t maxMoves = 4;
// Our viewer says with `Prefer: few-colours` that it takes version 5.
inline constexpr std::string_view fewColoursPreference = "few-colours";

// Pixels of the picture the helper holds that go elsewhere in it, as they are.
struct AreaMove {
  PixelRect from;
  int toX = 0;
  int toY = 0;
  friend bool operator==(const AreaMove&, const AreaMove&) = default;
};
// Carries out `move` on `picture`; the two areas may overlap. Both must lie inside it.
void applyMove(Image& picture, const AreaMove& move);

// A set of jpegBlock cells of a frame of a given size.
class BlockSet {
 public:
  BlockSet() = default;
  BlockSet(int width, int height);
  // Adds or removes the cells that `r` touches (clipped to the frame).
  void add(PixelRect r);
  void remove(PixelRect r);
  // Follows the picture's pixels through `move`: a cell that the move fills takes over
  // whether what came into it was in the set, and one it fills in part stays in the set if
  // it was or if anything that came into it was.
  void follow(const AreaMove& move);
  [[nodiscard]] bool empty() const { return count_ == 0; }
  // The cells as few rectangles on the grid, joined as changedRegions joins changes.
  [[nodiscard]] std::vector<PixelRect> regions() const;

 private:
  void set(PixelRect r, char value);
  int width_ = 0;
  int height_ = 0;
  int columns_ = 0;
  std::vector<char> cells_;  // row by row
  std::size_t count_ = 0;
};

// The rectangles of jpegBlock cells in which `after` differs from `before` (same size and
// pixel order), joined into few rectangles on the grid. Empty when nothing changed; no
// answer once they would cover more than `enough` pixels: a change that large is sent
// whole, and comparing the rest of the screen would only add to its cost.
std::optional<std::vector<PixelRect>> changedRegions(const Image& before, const Image& after,
                                                     long long enough = std::numeric_limits<long long>::max());

// The tile answer for `frame` that carries `regions` (from changedRegions, at most
// maxTiles); version 3 when `look` leaves the tables out, else version 1 unless it scales;
// version 4 with `move`, which needs the tables left out.
Result<std::string> encodeTiles(const Image& frame, std::span<const PixelRect> regions, TileLook look = {},
                                const std::optional<AreaMove>& move = std::nullopt);

// A tile answer that carries the first `count` of the regions it was given.
struct TilesBody {
  std::string body;
  std::size_t count = 0;
};
// Like encodeTiles, but the first `always` regions go whatever they cost, and of the rest
// it stops after the region whose JPEG brings their JPEG bytes to `budget` or more: at
// least one region, at most all.
Result<TilesBody> encodeTilesWithin(const Image& frame, std::span<const PixelRect> regions, TileLook look,
                                    std::size_t budget, std::size_t always = 0,
                                    const std::optional<AreaMove>& move = std::nullopt);

// Carries out the moves of `body` and lays its tiles (any version) over `picture`, whose size the body must
// name, and gives the pixels they covered. Refuses a body that breaks any rule above or
// holds a tile the JPEG decoder refuses; the picture may then be partly written.
Result<long long> applyTiles(ByteView body, Image& picture);

}  // namespace kolibrant
