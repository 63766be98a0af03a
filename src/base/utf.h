#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kolibrant {

inline constexpr char32_t replacementCharacter = 0xFFFD;

struct DecodedRune {
  char32_t rune;
  std::size_t length;  // bytes consumed; 1 for a malformed byte
};

// Decodes the code point at `pos`. A malformed or overlong sequence, a surrogate or a
// value past U+10FFFF yields U+FFFD for one byte, so callers always make progress.
DecodedRune decodeRune(std::string_view utf8, std::size_t pos);
void appendUtf8(std::string& out, char32_t rune);

// True when every byte belongs to a well-formed sequence (as `decodeRune` reads them).
bool isValidUtf8(std::string_view utf8);
// The text with every malformed byte replaced by U+FFFD; well-formed text comes back as it was.
std::string replaceMalformedUtf8(std::string_view utf8);

// The number of UTF-16 code units the text needs, counting a malformed byte as U+FFFD.
std::size_t utf16Length(std::string_view utf8);
std::u16string utf8ToUtf16(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace kolibrant
