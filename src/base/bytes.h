#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kolibrant {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Compares in time that does not depend on where the first difference lies; unequal
// lengths are unequal at once (the length of a secret is no secret).
bool constantTimeEqual(ByteView a, ByteView b);
inline bool constantTimeEqual(std::string_view a, std::string_view b) {
  return constantTimeEqual(asBytes(a), asBytes(b));
}

}  // namespace kolibrant
