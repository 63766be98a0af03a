#pragma once

#include "trust/vault.h"

// A stand-in for the platform's data protection, for tests only: a fixed prefix and every
// byte XORed with a constant. It hides nothing; it only lets a test tell a sealed file
// from a foreign one, as the real unseal does.
namespace kolibrant::trusttest {

inline constexpr std::string_view testSealPrefix = "KTS1";

Result<Bytes> testSeal(ByteView plain);
// Refuses bytes that do not start with the prefix.
Result<Bytes> testUnseal(ByteView sealed);

}  // namespace kolibrant::trusttest
