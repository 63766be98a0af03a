#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/bytes.h"

// The shapes in which a fuzz target hands its input on.
namespace kolibrant::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline ByteView bytes(const std::uint8_t* data, std::size_t size) { return {data, size}; }

// Stops the run with a crash report: a property that held for every input so far broke.
[[noreturn]] inline void broken() { __builtin_trap(); }

}  // namespace kolibrant::fuzz
