#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kolibrant {

// The shared pc's pointer as our viewer draws it itself: its image at its own size and
// the hot spot, the pixel of the image that lies on the pointer's position.
struct PointerShape {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  // width * height pixels, rows top to bottom, each blue, green, red, alpha; the colour
  // is not multiplied by the alpha.
  std::vector<std::uint8_t> bgra;
  bool operator==(const PointerShape&) const = default;
};

// The largest pointer image either side takes; Windows' own are 32 to 64 pixels square,
// a large pointer chosen for accessibility up to 256.
inline constexpr int maxPointerSide = 256;
inline constexpr std::string_view pointerShapeMediaType = "application/vnd.kolibrant.pointer";
// The answer's body: "KPS1", then width, height, hot spot x and y as 16-bit unsigned
// numbers, most significant byte first, then the pixels as in PointerShape::bgra.
inline constexpr std::size_t pointerShapeHeader = 12;
inline constexpr std::size_t pointerShapeBodyLimit =
    pointerShapeHeader + std::size_t{maxPointerSide} * maxPointerSide * 4;

// Whether a shape can travel: sides 1..maxPointerSide, the hot spot on the image and
// exactly the pixels its size needs.
bool validShape(const PointerShape& shape);
// The body for a valid shape; empty for one that is not.
std::string encodePointerShape(const PointerShape& shape);
// Reads a body; every field is checked and nothing may follow the pixels.
Result<PointerShape> decodePointerShape(std::span<const std::uint8_t> body);

// The name both sides remember a shape by: 16 hex digits of a hash of its body, so that it
// changes whenever the shape does and two sightings of one shape share it.
std::string pointerShapeId(const PointerShape& shape);
// Whether `id` is of the form that pointerShapeId gives.
bool validShapeId(std::string_view id);

// A shape from the two masks of a monochrome pointer, one byte (0 or 1) a pixel each: AND
// 1 and XOR 0 let the screen through; AND 0 paints black (XOR 0) or white (XOR 1); AND 1
// and XOR 1 inverts the screen, which a drawn image cannot do: those pixels are black,
// and where they meet see-through pixels those turn white, so that the shape shows on
// dark and light alike.
PointerShape shapeFromMasks(int width, int height, std::span<const std::uint8_t> andMask,
                            std::span<const std::uint8_t> xorMask, int hotX, int hotY);
// A shape from a colour pointer's pixels (BGRA, rows top to bottom) and its AND mask: a
// pointer whose pixels carry no alpha at all is opaque where its mask is 0.
PointerShape shapeFromColour(int width, int height, std::span<const std::uint8_t> bgra,
                             std::span<const std::uint8_t> andMask, int hotX, int hotY);

}  // namespace kolibrant
