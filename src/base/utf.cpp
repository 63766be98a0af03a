/*
 * Converts between UTF-8, code points and UTF-16. The functions that read UTF-8 loop over
 * decodeRune and advance by the length it returns, so they agree on what counts as malformed;
 * those that write UTF-8 go through appendUtf8, which keeps surrogates and values that are too
 * large out of the result.
 */
#include "base/utf.h"

namespace kolibrant {

// The caller must pass a pos inside the text, as the first byte is read without a check.
DecodedRune decodeRune(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const DecodedRune bad{replacementCharacter, 1};
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need;
  char32_t rune, min;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1, rune = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2, rune = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3, rune = b0 & 0x07, min = 0x10000;
  } else {
    return bad;
  }
  // pos + need is the index of the last byte of the sequence, so a sequence cut off by the end of
  // the text is malformed.
  if (pos + need >= s.size()) return bad;
  for (std::size_t i = 1; i <= need; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return bad;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    rune = (rune << 6) | (b & 0x3F);
  }
  // min catches overlong forms: C0 80 would give 0, which is below 0x80.
  if (rune < min || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return bad;
  return {rune, need + 1};
}

void appendUtf8(std::string& out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = replacementCharacter;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

bool isValidUtf8(std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    auto [rune, length] = decodeRune(utf8, pos);
    // A well-formed U+FFFD takes three bytes; the malformed one takes one.
    if (rune == replacementCharacter && length == 1) return false;
    pos += length;
  }
  return true;
}

std::string replaceMalformedUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    auto [rune, length] = decodeRune(utf8, pos);
    appendUtf8(out, rune);
    pos += length;
  }
  return out;
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    auto [rune, length] = decodeRune(utf8, pos);
    // Code points from 0x10000 up need a surrogate pair.
    units += rune >= 0x10000 ? 2 : 1;
    pos += length;
  }
  return units;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    auto [rune, length] = decodeRune(utf8, pos);
    if (rune >= 0x10000) {
      // The remaining 20 bits are split in two halves of ten: 0x1F600 becomes 0xF600, which gives
      // D83D and DE00.
      rune -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (rune >> 10));
      out += static_cast<char16_t>(0xDC00 + (rune & 0x3FF));
    } else {
      out += static_cast<char16_t>(rune);
    }
    pos += length;
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t unit = utf16[i];
    // The length test comes before the look at the next unit, so a high surrogate at the very end
    // counts as unpaired.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else {
      // A lone surrogate also arrives here, and appendUtf8 replaces it.
      appendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace kolibrant
