#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "trust/vault.h"

namespace kolibrant {

inline constexpr std::string_view deviceFileName = "device-v1.dat";
inline constexpr const char* dataDirVariable = "KOLIBRANT_DATA_DIR";

// Where the device file lives: in the folder KOLIBRANT_DATA_DIR names when it is set and
// not empty, otherwise in "Kolibrant" inside the user's configuration folder. Nothing is
// created here; the vault makes the folder on its first write.
Result<std::filesystem::path> profilePath();

// Opens the vault at `profilePath` with the platform's seal, unseal and replace. An empty
// host name (one the system could not give) names a new device "Kolibrant-pc".
Result<std::shared_ptr<vault>> openDeviceVault(SealFunction seal, SealFunction unseal, ReplaceFunction replace,
                                               std::string_view hostName);

}  // namespace kolibrant
