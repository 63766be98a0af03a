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

// One input event from the helper; X and Y are fractions 0..1 of the shared screen.
struct event {
  std::string Kind;
  double X = 0;
  double Y = 0;
  std::string Text;
  // Which of the host's offered monitors X and Y belong to; only our viewer sends it, and
  // only to a host that offers monitors. None: the primary screen.
  std::optional<std::int64_t> Monitor;

  [[nodiscard]] bool valid() const;
};

// Compact JSON with "Kind", "X", "Y" and "Text", always all four, in this order, and
// "Monitor" after them when the event names one.
std::string encodeEvent(const event& e);
// Member names in any letter case, unknown members ignored, what follows the first
// value ignored. Says nothing about `valid`.
Result<event> decodeEvent(std::string_view json, std::size_t limit);

}  // namespace kolibrant
