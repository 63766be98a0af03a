/*
 * Turns comma-separated header text into lists of names with optional values, writes such lists
 * back and looks entries up in them. Reading and writing share the same two validity checks, and
 * entries that fail them are dropped without a report. No state is kept between calls.
 */
#include "net/wire_extensions.h"

#include <algorithm>

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/text.h"

namespace kolibrant {
namespace {

bool nameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
// Bytes from 0x80 up fail whether char is signed or not: they are either negative, or not below
// 0x7F.
bool valueChar(char c) { return c > ' ' && c < 0x7F && c != ',' && c != ';' && c != '"'; }

bool validName(std::string_view name) {
  return !name.empty() && name.size() <= maxWireTokenName && std::all_of(name.begin(), name.end(), nameChar);
}
bool validValue(std::string_view value) {
  return value.size() <= maxWireTokenValue && std::all_of(value.begin(), value.end(), valueChar);
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

WireList parseWireList(std::string_view header) {
  WireList list;
  while (!header.empty() && list.size() < maxWireTokens) {
    auto comma = header.find(',');
    std::string_view entry = header.substr(0, comma);
    // The header moves on before the entry is judged, so a skipped entry cannot stall the loop.
    // Commas split even inside quotes: a="x,y" falls into a="x and y", both refused for the quote
    // left in them.
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    entry = trimSpace(entry.substr(0, entry.find(';')));
    auto equals = entry.find('=');
    std::string name = lowered(trimSpace(entry.substr(0, equals)));
    std::string_view value =
        equals == std::string_view::npos ? std::string_view() : unquoted(trimSpace(entry.substr(equals + 1)));
    if (!validName(name) || !validValue(value) || findToken(list, name)) continue;
    list.push_back(WireToken{std::move(name), std::string(value)});
  }
  return list;
}

std::string formatWireList(const WireList& list) {
  std::string out;
  for (const auto& token : list) {
    if (!validName(token.name) || !validValue(token.value)) continue;
    if (!out.empty()) out += ", ";
    out += token.name;
    if (!token.value.empty()) out += "=" + token.value;
  }
  return out;
}

// The pointer leads into `list` and holds only until the list is changed or destroyed.
const WireToken* findToken(const WireList& list, std::string_view name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const WireToken& t) { return t.name == name; });
  return it == list.end() ? nullptr : &*it;
}

std::string offersTag(std::string_view offerValue) {
  const Sha256 digest = sha256(asBytes(offerValue));
  return hexEncode(ByteView(digest).first(4));
}

std::optional<int> smallNumberOf(const WireList& list, std::string_view name, int most) {
  const WireToken* token = findToken(list, name);
  if (!token || token->value.empty() ||
      !std::all_of(token->value.begin(), token->value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::string_view digits = token->value;
  // All zeros give npos, which the size caps, so "000" ends up empty and yields 0. With `most` 5,
  // both "007" and "12" yield 5; no long number is ever converted, so none can overflow.
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  return digits.empty() ? 0 : digits.size() > 1 ? most : std::min(digits[0] - '0', most);
}

}  // namespace kolibrant
