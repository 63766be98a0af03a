/*
 * Makes names fit to show and derives identifiers from fingerprints and tokens. cleanName filters
 * code points first, trims next and cuts last, so dropped characters and outer white space do not
 * use up the length limit.
 */
#include "trust/names.h"

#include <algorithm>

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/text.h"
#include "base/utf.h"

namespace kolibrant {

namespace {

// Embeddings, overrides and isolates can make the pairing question that shows a
// helper's name read as something else.
bool isBidiFormatting(char32_t rune) {
  return (rune >= 0x202A && rune <= 0x202E) || (rune >= 0x2066 && rune <= 0x2069);
}

bool isKept(char32_t rune) { return rune >= 32 && rune != 127 && !isBidiFormatting(rune); }

}  // namespace

std::string cleanName(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  // Progress depends on decodeRune giving a length above zero, also for malformed bytes.
  for (std::size_t pos = 0; pos < text.size();) {
    auto [rune, length] = decodeRune(text, pos);
    pos += length;
    if (isKept(rune)) appendUtf8(kept, rune);
  }
  std::string_view trimmed = trimSpace(kept);
  std::string out;
  std::size_t count = 0;
  // Counts code points but copies whole byte sequences, so no character is split: 50 two-byte
  // letters become 48 letters in 96 bytes.
  for (std::size_t pos = 0; pos < trimmed.size() && count < nameLimit; ++count) {
    std::size_t length = decodeRune(trimmed, pos).length;
    out.append(trimmed.substr(pos, length));
    pos += length;
  }
  if (out.empty()) return std::string(defaultDeviceName);
  return out;
}

std::string deviceID(ByteView fingerprint) {
  // The minimum is needed because first() may not be asked for more bytes than the span holds.
  return "KL-" + hexEncodeUpper(fingerprint.first(std::min<std::size_t>(fingerprint.size(), 12)));
}

std::string tokenDigest(std::string_view token) { return hexEncode(sha256(asBytes(token))); }

}  // namespace kolibrant
