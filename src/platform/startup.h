#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kolibrant {

// The longest autostart command, in UTF-8 bytes.
inline constexpr std::size_t startupCommandLimit = 250;

// What Windows runs at logon: the quoted program path, a space and "--autostart"; the
// error "Zet Kolibrant in een map met een korter pad." when that is longer than the limit.
Result<std::string> startupCommand(std::string_view programPath);

}  // namespace kolibrant
