#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "base/error.h"
#include "trust/vault.h"

// The device file's protection on Windows: the data protection of the logged-in user, with
// no entropy and no prompt, so only this Windows account can open the file.
namespace kolibrant {

// The largest sealed output or unsealed plaintext taken back from the system.
inline constexpr std::size_t dataProtectionLimit = 4 * 1024 * 1024;

enum class CryptDirection { protect, unprotect };

Result<Bytes> cryptData(ByteView input, CryptDirection direction);
Result<Bytes> protectData(ByteView plain);
Result<Bytes> unprotectData(ByteView sealed);

// The computer's host name; empty when the system cannot give it.
std::string computerHostName();

// The vault at `profilePath`, sealed with this user's data protection, replaced with
// MoveFileExW and named after the computer on its first start.
Result<std::shared_ptr<vault>> openDeviceVault();

}  // namespace kolibrant
