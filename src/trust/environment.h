#pragma once

#include <filesystem>
#include <optional>

#include "base/error.h"

namespace kolibrant {

// The value of an environment variable as a path; empty optional when it is not defined
// (an empty value is given as an empty path).
std::optional<std::filesystem::path> environmentPath(const char* name);

// The user's configuration folder, where this pc's own data lives when nothing else is
// said.
Result<std::filesystem::path> userConfigFolder();

}  // namespace kolibrant
