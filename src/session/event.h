#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kolibrant {

inline constexpr std::size_t maxTextUnits = 512;
// The kind of a pointing event: shown on the shared screen, never injected. Not `valid`:
// only a host that offers pointing takes it, and checks it itself.
inline constexpr std::string_view pointKind = "point";
// What a host that takes the helper's own pointer and keys offers (only in a session that
// may control); only then may our viewer send the direct kinds, in batches.
inline constexpr std::string_view handsOffer = "hands";
// The largest smooth wheel turn one event may carry: ten notches of 120.
inline constexpr std::int64_t maxWheelDelta = 1200;

// One input event from the helper; X and Y are fractions 0..1 of the shared screen.
struct event {
  std::string Kind;
  double X = 0;
  double Y = 0;
  std::string Text;
  // Which of the host's offered monitors X and Y belong to; only our viewer sends it, and
  // only to a host that offers monitors. None: the primary screen.
  std::optional<std::int64_t> Monitor;
  // How far a "wheel" turns, in the 120ths of a notch that Windows counts; positive is
  // away from the user. Only the direct kinds carry it.
  std::optional<std::int64_t> Delta;

  // One of the seven plain kinds, well formed.
  [[nodiscard]] bool valid() const;
};

// `valid`, or one of the direct kinds well formed: "move"; "press" and "release" with Text
// "left", "right" or "middle"; "wheel" with a Delta of 1..maxWheelDelta either way; all with
// fractions 0..1; "keydown" and "keyup" with a Text that names a key of keys.h.
[[nodiscard]] bool directValid(const event& e);

// Whether events of `kind` put the pointer at their X and Y: the plain "click", "right",
// "up" and "down" and the direct "move", "press", "release" and "wheel".
[[nodiscard]] bool placesPointer(std::string_view kind);

// Compact JSON with "Kind", "X", "Y" and "Text", always all four, in this order, and
// "Monitor" after them when the event names one, then "Delta" when it has one.
std::string encodeEvent(const event& e);
// Member names in any letter case, unknown members ignored, what follows the first
// value ignored. Says nothing about `valid`.
Result<event> decodeEvent(std::string_view json, std::size_t limit);

}  // namespace kolibrant
