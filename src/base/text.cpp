/*
 * White space and ASCII case helpers that work on UTF-8 text in place, without allocating;
 * trimSpace returns a view into its argument, so that text must outlive the result.
 */
#include "base/text.h"

#include "base/utf.h"

namespace kolibrant {

bool isSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto [rune, length] = decodeRune(text, start);
    if (!isSpace(rune) || (rune == replacementCharacter && length == 1)) break;
    start += length;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Step back to the first byte of the last code point.
    std::size_t begin = end - 1;
    while (begin > start && end - begin < 4 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    auto [rune, length] = decodeRune(text, begin);
    // The decoded sequence must end exactly at end. For a space followed by a stray 0xA0, the step
    // back lands on the space, whose length of 1 falls short, so the stray byte is kept.
    if (begin + length != end || !isSpace(rune)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are mapped, so bytes of multibyte characters must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace kolibrant
