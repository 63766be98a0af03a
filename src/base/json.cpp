/*
 * Turns JSON text into values and records into JSON text. Parsing repairs malformed UTF-8 first
 * and reports failure as a Result; the readField overloads then pick members out of the parsed
 * object through readTyped and findMember. JsonWriter appends to a single string, and needComma_
 * carries from one call to the next whether a comma must come before what follows. It does not
 * check nesting, so the caller has to pair begin and end calls.
 */
#include "base/json.h"

#include <charconv>
#include <cmath>

#include "base/encoding.h"
#include "base/text.h"
#include "base/utf.h"

namespace kolibrant {
namespace {

Error typeError(std::string_view name) {
  return Error("Ongeldige JSON: onverwacht type voor " + std::string(name));
}

// The check runs before assign because get would throw on a value of another type. When the member
// is absent, null or of the wrong type, assign is not called and the caller's variable keeps its
// value.
template <class Check, class Assign>
Status readTyped(const Json& object, std::string_view name, Check check, Assign assign) {
  const Json* member = findMember(object, name);
  if (member == nullptr || member->is_null()) return {};
  if (!check(*member)) return fail(typeError(name));
  assign(*member);
  return {};
}

enum class Rest { ignored, refused };

Result<Json> parseUtf8(std::string_view text, Rest rest) {
  Json result;
  // The false turns exceptions off: the handler records a parse error instead of throwing it, so
  // failure shows in the return value and is_errored.
  nlohmann::detail::json_sax_dom_parser<Json> sax(result, false);
  bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json,
                            /*strict=*/rest == Rest::refused);
  if (!ok || sax.is_errored()) return fail("Ongeldige JSON");
  return result;
}

// The parser refuses malformed UTF-8 anywhere. Outside strings such a byte is an error
// either way, and U+FFFD is no more valid there, so repairing the whole text changes
// only what strings read.
Result<Json> parseRepaired(std::string_view text, Rest rest) {
  if (isValidUtf8(text)) return parseUtf8(text, rest);
  return parseUtf8(replaceMalformedUtf8(text), rest);
}

}  // namespace

Result<Json> parseFirstJson(std::string_view text, std::size_t limit) {
  // The limit counts the bytes as received. Repair comes later and can lengthen the text, since
  // one malformed byte becomes the three bytes of U+FFFD.
  if (text.size() > limit) return fail("Ongeldige JSON: te groot");
  return parseRepaired(text, Rest::ignored);
}

Result<Json> parseWholeJson(std::string_view text) {
  // The parser takes a NUL byte for the end of the text, so it would read no further;
  // JSON has no raw NUL anywhere, so its presence alone is an error.
  if (text.find('\0') != std::string_view::npos) return fail("Ongeldige JSON");
  return parseRepaired(text, Rest::refused);
}

const Json* findMember(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  if (auto it = object.find(name); it != object.end()) return &*it;
  // Members are visited in key order, so with both "ID" and "Id" present a search for "id" returns
  // "ID". The pointer leads into the object and is valid only while that member exists.
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (equalFoldAscii(it.key(), name)) return &*it;
  }
  return nullptr;
}

Status readField(const Json& object, std::string_view name, std::string& out) {
  return readTyped(object, name, [](const Json& j) { return j.is_string(); },
                   [&](const Json& j) { out = j.get<std::string>(); });
}

Status readField(const Json& object, std::string_view name, bool& out) {
  return readTyped(object, name, [](const Json& j) { return j.is_boolean(); },
                   [&](const Json& j) { out = j.get<bool>(); });
}

Status readField(const Json& object, std::string_view name, double& out) {
  return readTyped(object, name, [](const Json& j) { return j.is_number(); },
                   [&](const Json& j) { out = j.get<double>(); });
}

Status readField(const Json& object, std::string_view name, std::int64_t& out) {
  return readTyped(object, name,
                   [](const Json& j) { return j.is_number_integer() || j.is_number_unsigned(); },
                   [&](const Json& j) { out = j.get<std::int64_t>(); });
}

Status readBase64Field(const Json& object, std::string_view name, Bytes& out) {
  std::string text;
  if (auto status = readField(object, name, text); !status) return status;
  // An absent or null member leaves text empty and still passes through here. When decoding fails,
  // out is left untouched.
  auto decoded = base64Decode(text);
  if (!decoded) return fail("Ongeldige JSON: geen base64 in " + std::string(name));
  out = std::move(*decoded);
  return {};
}

void JsonWriter::separate() {
  if (needComma_) out_ += ',';
  needComma_ = true;
}

void JsonWriter::string(std::string_view value) {
  static constexpr char hex[] = "0123456789abcdef";
  out_ += '"';
  for (std::size_t pos = 0; pos < value.size();) {
    auto [rune, length] = decodeRune(value, pos);
    // Advance before the switch, because its cases continue straight to the next round.
    pos += length;
    switch (rune) {
      case '"': out_ += "\\\""; continue;
      case '\\': out_ += "\\\\"; continue;
      case '\n': out_ += "\\n"; continue;
      case '\r': out_ += "\\r"; continue;
      case '\t': out_ += "\\t"; continue;
      default: break;
    }
    if (rune < 0x20 || rune == '<' || rune == '>' || rune == '&' || rune == 0x2028 || rune == 0x2029) {
      out_ += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out_ += hex[(rune >> shift) & 15];
      continue;
    }
    appendUtf8(out_, rune);
  }
  out_ += '"';
}

JsonWriter& JsonWriter::beginObject() {
  // An object that is the value of a key follows ':' and takes no comma, although key has set
  // needComma_. An object after another in an array follows '}' and does take one.
  if (needComma_ && !out_.empty() && out_.back() != ':') out_ += ',';
  out_ += '{';
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  out_ += '}';
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::beginArray(std::string_view name) {
  key(name);
  out_ += '[';
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  out_ += ']';
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  string(name);
  out_ += ':';
  return *this;
}

JsonWriter& JsonWriter::field(std::string_view name, std::string_view value) {
  key(name);
  string(value);
  return *this;
}

JsonWriter& JsonWriter::field(std::string_view name, bool value) {
  key(name);
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::field(std::string_view name, double value) {
  key(name);
  if (!std::isfinite(value)) value = 0;  // JSON has no NaN or infinity
  char buffer[32];
  // Writes the shortest digits that read back as the same double, independent of locale. The
  // longest such text has 24 characters, so the buffer suffices.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
  return *this;
}

JsonWriter& JsonWriter::field(std::string_view name, std::int64_t value) {
  key(name);
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::nullField(std::string_view name) {
  key(name);
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::base64Field(std::string_view name, ByteView value) {
  // The temporary string lives until field returns, by which time its characters have been copied
  // into out_.
  return field(name, std::string_view(base64Encode(value)));
}

}  // namespace kolibrant
