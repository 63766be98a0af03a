/*
 * Packs a rectangle of few colours into a colour list and runs, and lays such bytes back into a
 * picture. The encoder first turns pixels into places in the list, giving up when there are too
 * many colours, then covers those places with runs. The decoder checks each run before writing its
 * pixels, in the same row order, since a run may repeat pixels laid just before it. Both sides
 * must agree on the run format and on the colour packing, which hides the picture's byte order.
 */
#include "picture/few_colours.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kolibrant {
namespace {

constexpr int shortestLong = 16;
// Four groups of seven bits keep the decoder's shifts within 28 bits, so the length cannot
// overflow.
constexpr int mostLengthBytes = 4;

// Red, green and blue of a pixel as one number, whatever the picture's byte order.
std::uint32_t colourAt(const std::uint8_t* p, PixelOrder order) {
  const std::uint32_t red = order == PixelOrder::rgba ? p[0] : p[2];
  const std::uint32_t blue = order == PixelOrder::rgba ? p[2] : p[0];
  return red << 16 | std::uint32_t{p[1]} << 8 | blue;
}

void putColour(std::uint8_t* p, std::uint32_t colour, PixelOrder order) {
  const auto red = static_cast<std::uint8_t>(colour >> 16), blue = static_cast<std::uint8_t>(colour);
  p[0] = order == PixelOrder::rgba ? red : blue;
  p[1] = static_cast<std::uint8_t>(colour >> 8);
  p[2] = order == PixelOrder::rgba ? blue : red;
  p[3] = 255;
}

// Needs a length of at least 1, because 0 in the low bits marks a long run. A length of 300 is
// stored as 284: after the first byte come 0x9C (28 with the high bit set) and 0x02, and 28 + 2 *
// 128 + 16 is 300 again.
void putRun(std::string& out, int what, long long length) {
  if (length < shortestLong) {
    out.push_back(static_cast<char>(what << 4 | static_cast<int>(length)));
    return;
  }
  out.push_back(static_cast<char>(what << 4));
  for (long long rest = length - shortestLong;; rest >>= 7) {
    const bool more = rest >= 0x80;
    out.push_back(static_cast<char>((rest & 0x7F) | (more ? 0x80 : 0)));
    if (!more) break;
  }
}

}  // namespace

std::optional<std::string> encodeFewColours(const Image& frame, PixelRect r) {
  std::array<std::uint32_t, fewColoursMost> colours{};
  int known = 0;
  // The tile's pixels as places in the list, row by row; a screenful of them is still far
  // less than the JPEG it spares.
  std::vector<std::uint8_t> places(static_cast<std::size_t>(r.width) * r.height);
  std::size_t i = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    const std::uint8_t* p = frame.at(r.x, y);
    for (int x = 0; x < r.width; ++x, p += 4) {
      const std::uint32_t colour = colourAt(p, frame.order);
      // Neighbours mostly share a colour: the last one found is tried first.
      int place = i > 0 && colours[places[i - 1]] == colour ? places[i - 1] : -1;
      for (int k = 0; place < 0 && k < known; ++k) {
        if (colours[k] == colour) place = k;
      }
      if (place < 0) {
        // Places stay within 0..14, which leaves 15 free to mean aboveRun in the high four bits.
        if (known == fewColoursMost) return std::nullopt;
        colours[known] = colour;
        place = known++;
      }
      places[i++] = static_cast<std::uint8_t>(place);
    }
  }
  std::string out;
  out.push_back(static_cast<char>(known));
  for (int k = 0; k < known; ++k) {
    for (int shift : {16, 8, 0}) out.push_back(static_cast<char>(colours[k] >> shift & 0xFF));
  }
  // Each run is the longer of the same colour on and of the pixels above repeated: a
  // glyph's stems and the rows of a flat button repeat the row above.
  const std::size_t width = r.width, total = places.size();
  // Both candidates start at the same pixel, and a tie goes to the colour. With a width of 4 and
  // places 0 1 0 1 in two equal rows, the first row takes four runs of one pixel and the second a
  // single above run of four.
  for (std::size_t at = 0; at < total;) {
    std::size_t same = at + 1;
    while (same < total && places[same] == places[at]) ++same;
    std::size_t above = at;
    if (at >= width) {
      while (above < total && places[above] == places[above - width]) ++above;
    }
    const bool fromAbove = above > same;
    const std::size_t end = fromAbove ? above : same;
    putRun(out, fromAbove ? aboveRun : places[at], static_cast<long long>(end - at));
    at = end;
  }
  return out;
}

bool layFewColours(ByteView bytes, Image& picture, PixelRect r) {
  if (bytes.empty() || bytes[0] < 1 || bytes[0] > fewColoursMost) return false;
  const int known = bytes[0];
  std::size_t next = 1;
  if (bytes.size() < next + 3 * static_cast<std::size_t>(known)) return false;
  std::array<std::uint32_t, fewColoursMost> colours{};
  for (int k = 0; k < known; ++k, next += 3) {
    colours[k] = std::uint32_t{bytes[next]} << 16 | std::uint32_t{bytes[next + 1]} << 8 | bytes[next + 2];
  }
  const long long total = static_cast<long long>(r.width) * r.height;
  long long at = 0;
  while (at < total) {
    if (next >= bytes.size()) return false;
    const int what = bytes[next] >> 4;
    long long length = bytes[next++] & 0x0F;
    if (length == 0) {
      long long rest = 0;
      for (int k = 0;; ++k) {
        if (k == mostLengthBytes || next >= bytes.size()) return false;
        rest |= static_cast<long long>(bytes[next] & 0x7F) << (7 * k);
        if ((bytes[next++] & 0x80) == 0) break;
      }
      length = rest + shortestLong;
    }
    // These checks come before any pixel of the run is written: the length must fit in what is
    // left of the rectangle, the place must be in the list, and an above run in the first row
    // would read outside the rectangle.
    if (length > total - at || (what != aboveRun && what >= known) || (what == aboveRun && at < r.width)) {
      return false;
    }
    for (const long long end = at + length; at < end; ++at) {
      const int x = r.x + static_cast<int>(at % r.width), y = r.y + static_cast<int>(at / r.width);
      std::uint8_t* p = picture.at(x, y);
      if (what == aboveRun) {
        // Going pixel by pixel lets an above run longer than a row copy pixels that it laid itself
        // one row earlier.
        std::copy_n(picture.at(x, y - 1), 4, p);
      } else {
        putColour(p, colours[what], picture.order);
      }
    }
  }
  // Leftover bytes make the tile invalid even though all its pixels are already laid.
  return next == bytes.size();
}

}  // namespace kolibrant
