#pragma once

#include <string>
#include <string_view>

namespace kolibrant {

// The name of the mutex that marks a running instance for one device file: "Local\Kolibrant04-"
// (the logon session's own namespace) and the first 12 bytes of the SHA-256 of the path's
// UTF-8 bytes as lowercase hexadecimal. The path is taken exactly as given: two spellings
// of one folder are two instances.
std::string instanceMutexName(std::string_view deviceFilePath);

}  // namespace kolibrant
