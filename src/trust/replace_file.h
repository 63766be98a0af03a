#pragma once

#include <filesystem>

#include "base/error.h"

namespace kolibrant {

// The platform's one-step replacement: `source` takes the place of `target`, replacing
// it if it exists, and the change has reached the disk when this returns. Both paths
// lie in the same folder.
Status replaceFile(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kolibrant
