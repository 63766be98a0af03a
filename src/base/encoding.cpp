/*
 * Converts bytes to and from base64 and hex text, and compares byte ranges for bytes.h. Both
 * base64 variants share one encoder and one decoder and differ only in alphabet and padding; the
 * standard variant strips its padding before decoding. Decoders return nullopt on malformed input
 * rather than a partial result, and empty text decodes to no bytes.
 */
#include "base/encoding.h"

#include <array>

namespace kolibrant {
namespace {

constexpr std::string_view urlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view stdAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode(ByteView data, std::string_view alphabet, bool pad) {
  std::string out;
  // Rounds up to whole groups of four: 4 bytes reserve 8 characters.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = data.size() - i;
  if (rest == 0) return out;
  // One leftover byte gives two characters, two give three. The byte 0x4D has the sextets 19 and
  // 16, hence "TQ", or "TQ==" with padding.
  std::uint32_t v = data[i] << 16;
  if (rest == 2) v |= data[i + 1] << 8;
  out += alphabet[(v >> 18) & 63];
  out += alphabet[(v >> 12) & 63];
  if (rest == 2) out += alphabet[(v >> 6) & 63];
  if (pad) out.append(3 - rest, '=');
  return out;
}

std::array<int, 256> reverse(std::string_view alphabet) {
  std::array<int, 256> table;
  // -1 marks characters outside the alphabet, which includes '='.
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  return table;
}

// Decodes unpadded text; a final group of one character cannot occur.
std::optional<Bytes> decodeUnpadded(std::string_view text, const std::array<int, 256>& table) {
  // A single character carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = table[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // Emits a byte once 8 bits are collected and keeps the rest. For "TQ", acc is 19 * 64 + 16 =
    // 1232 with 12 bits; shifting by 4 gives 0x4D, and 4 bits remain, which are dropped at the
    // end.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  return out;
}

}  // namespace

std::string urlBase64Encode(ByteView data) { return encode(data, urlAlphabet, false); }

std::optional<Bytes> urlBase64Decode(std::string_view text) {
  static const auto table = reverse(urlAlphabet);
  return decodeUnpadded(text, table);
}

std::string base64Encode(ByteView data) { return encode(data, stdAlphabet, true); }

std::optional<Bytes> base64Decode(std::string_view text) {
  static const auto table = reverse(stdAlphabet);
  if (text.size() % 4 != 0) return std::nullopt;
  // Strips at most two '='; a third stays in the text and is refused by the table.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  return decodeUnpadded(text.substr(0, text.size() - padding), table);
}

std::string hexEncode(ByteView data) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (auto b : data) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string hexEncodeUpper(ByteView data) {
  std::string out = hexEncode(data);
  for (char& c : out) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::optional<Bytes> hexDecode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // Takes either case, the high digit first: "4d" and "4D" both give 4 << 4 | 13 = 0x4D.
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

bool constantTimeEqual(ByteView a, ByteView b) {
  if (a.size() != b.size()) return false;
  // Differences are gathered over the full length; volatile keeps the compiler from ending the
  // loop at the first one.
  volatile std::uint8_t diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff = diff | (a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace kolibrant
