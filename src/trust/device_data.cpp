#include "trust/device_data.h"

#include "base/json.h"
#include "trust/session_history_json.h"

namespace kolibrant {
namespace {

void writeHelper(JsonWriter& w, const trustedHelper& h) {
  w.beginObject().field("ID", h.ID).field("Name", h.Name).field("Digest", h.Digest).field("Control", h.Control);
  w.endObject();
}

void writeSaved(JsonWriter& w, const savedDevice& s) {
  w.beginObject().field("ID", s.ID).field("Name", s.Name).field("Address", s.Address);
  w.base64Field("Fingerprint", s.Fingerprint).field("Token", s.Token).endObject();
}

template <class T, class Write>
void writeList(JsonWriter& w, std::string_view name, const std::optional<std::vector<T>>& list, Write write) {
  if (!list) {
    w.nullField(name);
    return;
  }
  w.beginArray(name);
  for (const T& item : *list) write(w, item);
  w.endArray();
}

Status readHelper(const Json& j, trustedHelper& h) {
  Status s = readField(j, "ID", h.ID);
  if (s) s = readField(j, "Name", h.Name);
  if (s) s = readField(j, "Digest", h.Digest);
  if (s) s = readField(j, "Control", h.Control);
  return s;
}

Status readSaved(const Json& j, savedDevice& d) {
  Status s = readField(j, "ID", d.ID);
  if (s) s = readField(j, "Name", d.Name);
  if (s) s = readField(j, "Address", d.Address);
  if (s) s = readBase64Field(j, "Fingerprint", d.Fingerprint);
  if (s) s = readField(j, "Token", d.Token);
  return s;
}

// A missing or null list stays absent; [] becomes an engaged empty list. A null element
// is a record with every field at its zero value, as a null member would be.
template <class T, class Read>
Status readList(const Json& object, std::string_view name, std::optional<std::vector<T>>& out, Read read) {
  const Json* member = findMember(object, name);
  if (member == nullptr || member->is_null()) return {};
  if (!member->is_array()) return fail("Ongeldige JSON: onverwacht type voor " + std::string(name));
  std::vector<T> items;
  items.reserve(member->size());
  for (const Json& element : *member) {
    T item{};
    if (!element.is_null() && !element.is_object()) {
      return fail("Ongeldige JSON: onverwacht type in " + std::string(name));
    }
    if (auto s = read(element, item); !s) return fail(s.error());
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return {};
}

}  // namespace

std::string encodeDeviceData(const deviceData& d) {
  JsonWriter w;
  w.beginObject().field("Version", d.Version).field("Name", d.Name).field("BindIP", d.BindIP);
  w.field("Enabled", d.Enabled).field("Startup", d.Startup);
  if (!d.View.empty()) w.field("View", d.View);
  w.base64Field("Cert", d.Cert).base64Field("Key", d.Key);
  writeList(w, "Helpers", d.Helpers, writeHelper);
  writeList(w, "Saved", d.Saved, writeSaved);
  writeHistory(w, d.History);
  w.endObject();
  return w.take();
}

Result<deviceData> decodeDeviceData(std::string_view json) {
  // No bound of its own: the file is bounded before it is unsealed, and a record in
  // memory must always clone, whatever its size. The text is this program's own, so
  // anything after the record is damage.
  auto parsed = parseWholeJson(json);
  if (!parsed) return fail(parsed.error());
  const Json& j = *parsed;
  deviceData d;
  if (j.is_null()) return d;
  if (!j.is_object()) return fail("Ongeldige JSON: geen object");
  Status s = readField(j, "Version", d.Version);
  if (s) s = readField(j, "Name", d.Name);
  if (s) s = readField(j, "BindIP", d.BindIP);
  if (s) s = readField(j, "Enabled", d.Enabled);
  if (s) s = readField(j, "Startup", d.Startup);
  if (s) s = readField(j, "View", d.View);
  if (s) s = readBase64Field(j, "Cert", d.Cert);
  if (s) s = readBase64Field(j, "Key", d.Key);
  if (s) s = readList(j, "Helpers", d.Helpers, readHelper);
  if (s) s = readList(j, "Saved", d.Saved, readSaved);
  if (!s) return fail(s.error());
  d.History = readHistory(findMember(j, "History"));
  return d;
}

deviceData cloneData(const deviceData& data) {
  // Whatever the vault holds encodes to JSON that decodes again, so there is no error
  // to pass on; a record that somehow did not would come back empty rather than shared.
  return decodeDeviceData(encodeDeviceData(data)).value_or(deviceData{});
}

}  // namespace kolibrant
