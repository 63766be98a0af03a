#pragma once

#include <string>
#include <string_view>

#include "base/bytes.h"

namespace kolibrant {

inline constexpr std::size_t nameLimit = 48;  // code points
inline constexpr std::string_view defaultDeviceName = "Kolibrant-pc";

// A name fit for display and storage: control characters, DEL and the bidirectional
// formatting characters (U+202A to U+202E, U+2066 to U+2069) dropped (so a tab inside a
// name joins its neighbours), malformed UTF-8 turned into U+FFFD, white space
// trimmed from both ends, then cut to 48 code points (so the result may end in a
// space); "Kolibrant-pc" when nothing is left.
std::string cleanName(std::string_view text);

// "KL-" and the first 12 bytes of the fingerprint in uppercase hexadecimal: 27
// characters for every real fingerprint (32 bytes). A shorter input gives a shorter
// text, which never equals the ID of a real fingerprint.
std::string deviceID(ByteView fingerprint);

// SHA-256 of the token's text as written (not of the bytes it encodes), in 64
// lowercase hexadecimal digits: what this pc keeps in place of a helper's token.
std::string tokenDigest(std::string_view token);

}  // namespace kolibrant
