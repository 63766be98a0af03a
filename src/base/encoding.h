#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace kolibrant {

// RFC 4648 section 5 alphabet ("-", "_"), no padding: the text form of secrets,
// tokens and fingerprints in codes and protocol messages.
std::string urlBase64Encode(ByteView data);
// Refuses padding, characters outside the alphabet and impossible lengths.
std::optional<Bytes> urlBase64Decode(std::string_view text);

// RFC 4648 section 4 alphabet ("+", "/") with "=" padding: the byte fields of the device file.
std::string base64Encode(ByteView data);
std::optional<Bytes> base64Decode(std::string_view text);

std::string hexEncode(ByteView data);       // lowercase digits
std::string hexEncodeUpper(ByteView data);  // uppercase digits
// Accepts both cases; refuses odd lengths and other characters.
std::optional<Bytes> hexDecode(std::string_view text);

}  // namespace kolibrant
