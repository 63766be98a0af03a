#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/bytes.h"
#include "base/error.h"

namespace kolibrant {

using Json = nlohmann::json;

// Reads the first JSON value of `text` and ignores whatever follows it. Text longer
// than `limit` bytes is refused before parsing. A malformed UTF-8 byte inside a string
// reads as U+FFFD, as it would on the other side of the wire.
Result<Json> parseFirstJson(std::string_view text, std::size_t limit);

// Like parseFirstJson without a limit, but only white space may follow the value; any
// other byte after it is an error. For files this program writes itself.
Result<Json> parseWholeJson(std::string_view text);

// The member named `name`: an exact match first, otherwise one whose name differs only
// in ASCII letter case. Null when absent or when `object` is no object.
const Json* findMember(const Json& object, std::string_view name);

// Field readers for records: a missing member or null leaves the zero value; a member
// of the wrong type is an error.
Status readField(const Json& object, std::string_view name, std::string& out);
Status readField(const Json& object, std::string_view name, bool& out);
Status readField(const Json& object, std::string_view name, double& out);
Status readField(const Json& object, std::string_view name, std::int64_t& out);
// A byte field written in standard base64 with padding.
Status readBase64Field(const Json& object, std::string_view name, Bytes& out);

// Compact JSON written by hand, so that member order and escaping are exactly ours:
// "<", ">", "&", U+2028 and U+2029 are escaped and malformed UTF-8 becomes U+FFFD.
class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray(std::string_view name);
  JsonWriter& endArray();
  JsonWriter& key(std::string_view name);
  JsonWriter& field(std::string_view name, std::string_view value);
  JsonWriter& field(std::string_view name, const char* value) { return field(name, std::string_view(value)); }
  JsonWriter& field(std::string_view name, bool value);
  JsonWriter& field(std::string_view name, double value);
  JsonWriter& field(std::string_view name, std::int64_t value);
  JsonWriter& nullField(std::string_view name);
  JsonWriter& base64Field(std::string_view name, ByteView value);
  [[nodiscard]] const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate();
  void string(std::string_view value);
  std::string out_;
  bool needComma_ = false;
};

}  // namespace kolibrant
