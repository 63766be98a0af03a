#pragma once

#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/context.h"
#include "base/error.h"
#include "net/credentials.h"

namespace kolibrant {

// A pairing code is an invite code with its own prefix: the permanent-access listener,
// the device fingerprint and a one-time pairing key.
inline constexpr std::string_view pairPrefix = "KLP1/";

// "KLP1/" address "/" urlBase64(fingerprint) "/" key.
std::string pairingCode(std::string_view address, ByteView fingerprint, std::string_view key);

// Reads a pasted pairing code. Without the exact prefix: "Ongeldige koppelcode."; with
// it, the rest is read as a session code and a damaged rest gives that code's message.
Result<Invite> parsePair(std::string_view text);

// Whether a presented pairing key matches the current one and has not expired. Whether
// another pairing is pending is the caller's half of the test. The comparison runs over
// the whole key whatever the first difference.
bool pairKeyAccepted(std::string_view presented, std::string_view pairKey, Clock::time_point pairUntil,
                     Clock::time_point now);

}  // namespace kolibrant
