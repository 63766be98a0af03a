#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.h"
#include "base/error.h"

namespace kolibrant {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 sha256(ByteView data);
// Bytes from the operating system's cryptographic random source.
Result<Bytes> randomBytes(std::size_t count);
// The text of the oldest error on this thread's OpenSSL error queue (and clears it).
std::string openSslErrorText(std::string_view what);

}  // namespace kolibrant
