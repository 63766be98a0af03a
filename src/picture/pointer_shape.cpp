/*
 * Turns pointer images into a checked wire body and back, names them by a hash, and builds them
 * from a cursor's masks or pixels. Encoding and decoding share validShape, so neither hands on a
 * shape whose hot spot or pixel count does not fit its size. The two builders do not validate:
 * given too few bytes they return a shape without pixels, for which encodePointerShape then gives
 * an empty string.
 */
#include "picture/pointer_shape.h"

#include <algorithm>
#include <cstdio>

namespace kolibrant {
namespace {

constexpr std::string_view magic = "KPS1";

void putU16(std::string& out, int value) {
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

// The caller checks the length first, as at + 1 must lie within the body. The bytes 1, 0 read as
// 256.
int getU16(std::span<const std::uint8_t> body, std::size_t at) { return (body[at] << 8) | body[at + 1]; }

std::size_t pixelBytes(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

bool sizeAllowed(int width, int height) {
  return width >= 1 && height >= 1 && width <= maxPointerSide && height <= maxPointerSide;
}

}  // namespace

bool validShape(const PointerShape& shape) {
  return sizeAllowed(shape.width, shape.height) && shape.hotX >= 0 && shape.hotY >= 0 && shape.hotX < shape.width &&
         shape.hotY < shape.height && shape.bgra.size() == pixelBytes(shape.width, shape.height);
}

std::string encodePointerShape(const PointerShape& shape) {
  if (!validShape(shape)) return {};
  std::string out(magic);
  putU16(out, shape.width);
  putU16(out, shape.height);
  putU16(out, shape.hotX);
  putU16(out, shape.hotY);
  out.append(reinterpret_cast<const char*>(shape.bgra.data()), shape.bgra.size());
  return out;
}

Result<PointerShape> decodePointerShape(std::span<const std::uint8_t> body) {
  const auto bad = [] { return fail("Ongeldige muisaanwijzer."); };
  if (body.size() < pointerShapeHeader || body.size() > pointerShapeBodyLimit) return bad();
  if (!std::equal(magic.begin(), magic.end(), body.begin())) return bad();
  PointerShape shape;
  shape.width = getU16(body, 4);
  shape.height = getU16(body, 6);
  shape.hotX = getU16(body, 8);
  shape.hotY = getU16(body, 10);
  // The sides are bounded before their product is used. A 32 by 32 shape must then have exactly
  // 4096 bytes after the header.
  if (!sizeAllowed(shape.width, shape.height)) return bad();
  if (body.size() - pointerShapeHeader != pixelBytes(shape.width, shape.height)) return bad();
  shape.bgra.assign(body.begin() + pointerShapeHeader, body.end());
  // What is left to catch here is a hot spot off the image, such as hotX 32 at a width of 32.
  if (!validShape(shape)) return bad();
  return shape;
}

std::string pointerShapeId(const PointerShape& shape) {
  // FNV-1a: a name, not a secret; the host names only shapes it read itself.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  const auto mix = [&](std::uint8_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  };
  // Mixes the bytes that encodePointerShape writes after the magic, in the same order, so the hot
  // spot and the sides count towards the id as well as the pixels.
  for (int field : {shape.width, shape.height, shape.hotX, shape.hotY}) {
    mix(static_cast<std::uint8_t>(field >> 8));
    mix(static_cast<std::uint8_t>(field));
  }
  for (std::uint8_t byte : shape.bgra) mix(byte);
  // Sixteen digits and the closing null. The format pads with zeros, so a small hash still has the
  // length that validShapeId asks for.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

bool validShapeId(std::string_view id) {
  return id.size() == 16 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

PointerShape shapeFromMasks(int width, int height, std::span<const std::uint8_t> andMask,
                            std::span<const std::uint8_t> xorMask, int hotX, int hotY) {
  PointerShape shape{width, height, hotX, hotY, {}};
  // A negative side counts as 0; cast as it is, it would become a huge size.
  const std::size_t count = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  if (andMask.size() < count || xorMask.size() < count) return shape;
  shape.bgra.assign(count * 4, 0);
  // Kept apart from the pixels, because an inverting pixel is stored as the same opaque black as a
  // painted one.
  std::vector<bool> inverts(count);
  for (std::size_t i = 0; i < count; ++i) {
    const bool keep = andMask[i] != 0;
    const bool flip = xorMask[i] != 0;
    inverts[i] = keep && flip;
    // Leaves the four zero bytes from the assign above, so alpha 0 marks a see-through pixel for
    // the edge pass.
    if (keep && !flip) continue;
    const std::uint8_t grey = (!keep && flip) ? 255 : 0;
    shape.bgra[i * 4 + 0] = grey;
    shape.bgra[i * 4 + 1] = grey;
    shape.bgra[i * 4 + 2] = grey;
    shape.bgra[i * 4 + 3] = 255;
  }
  // The edge of what inverts: see-through neighbours turn white.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      // Painted and inverting pixels have alpha 255 and stay as they are. A pixel this pass turns
      // white is not in `inverts`, so the edge grows no wider than one pixel.
      if (shape.bgra[i * 4 + 3] != 0) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy) {
        for (int dx = -1; dx <= 1 && !edge; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          edge = nx >= 0 && ny >= 0 && nx < width && ny < height && inverts[static_cast<std::size_t>(ny) * width + nx];
        }
      }
      if (edge) std::fill_n(shape.bgra.begin() + static_cast<std::ptrdiff_t>(i * 4), 4, std::uint8_t{255});
    }
  }
  return shape;
}

PointerShape shapeFromColour(int width, int height, std::span<const std::uint8_t> bgra,
                             std::span<const std::uint8_t> andMask, int hotX, int hotY) {
  PointerShape shape{width, height, hotX, hotY, {}};
  const std::size_t count = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  if (bgra.size() < count * 4 || andMask.size() < count) return shape;
  shape.bgra.assign(bgra.begin(), bgra.begin() + static_cast<std::ptrdiff_t>(count * 4));
  bool anyAlpha = false;
  // One pixel with alpha is enough to keep the whole image's own alpha; the mask is then not used.
  for (std::size_t i = 0; i < count && !anyAlpha; ++i) anyAlpha = shape.bgra[i * 4 + 3] != 0;
  if (!anyAlpha) {
    for (std::size_t i = 0; i < count; ++i) shape.bgra[i * 4 + 3] = andMask[i] != 0 ? 0 : 255;
  }
  return shape;
}

}  // namespace kolibrant
