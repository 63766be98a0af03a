#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "picture/pointer_shape.h"

namespace kolibrant {

// Our viewer asks with this Prefer token to draw the pointer itself: the picture then
// carries none, and every frame answer (a 304 too) names the pointer's place and shape in
// `pointerHeader`. The host names the token in Preference-Applied when it did so; a viewer
// that asks for `pointer` only keeps getting the pointer drawn into the picture.
inline constexpr std::string_view pointerShapePreference = "pointer-shape";
// A wire list (wire_extensions.h): `x=<n>, y=<n>, shape=<id>` in the picture's pixels, or
// `hidden`.
inline constexpr std::string_view pointerHeader = "Kolibrant-Pointer";
// GET pointerPath + <id> with the session token answers the shape's body
// (pointer_shape.h); one the host has not named lately is 404.
inline constexpr std::string_view pointerPath = "/pointer/";

// The pointer as the host reads it at each look.
struct PointerLook {
  bool shown = false;
  int x = 0;  // virtual-screen pixels
  int y = 0;
  // The platform's handle of its shape, the same for as long as the shape is; 0 for none.
  std::uint64_t cursor = 0;
};

// The host's view of this pc's pointer. `look` is called at every look for a change and
// must be cheap; `shape` only for a cursor not seen just before, and gives none when the
// shape cannot be read (the pointer is then told hidden).
struct PointerSource {
  std::function<PointerLook()> look;
  std::function<std::optional<PointerShape>(std::uint64_t cursor)> shape;
  explicit operator bool() const { return look && shape; }
};

// What one frame answer says of the pointer.
struct PointerPlace {
  bool shown = false;
  int x = 0;  // the picture's pixels; may lie outside it
  int y = 0;
  std::string shape;  // pointerShapeId of its shape
  bool operator==(const PointerPlace&) const = default;
};

// The furthest a place may lie from the picture's corner, either way.
inline constexpr int maxPointerOffset = 65535;

std::string formatPointerPlace(const PointerPlace& place);
// None for a header that is missing or breaks a rule; a shown place needs x, y and a shape.
std::optional<PointerPlace> parsePointerPlace(std::string_view header);

}  // namespace kolibrant
