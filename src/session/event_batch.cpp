/*
 * Packs events into one JSON array and reads such an array back, leaving each object to
 * `encodeEvent` and `readEvent`. Decoding is all or nothing: one bad item refuses the whole batch.
 */
#include "session/event_batch.h"

#include "base/json.h"
#include "session/event_json.h"

namespace kolibrant {

Result<std::vector<event>> decodeBatch(std::string_view text) {
  auto json = parseFirstJson(text, batchBodyLimit);
  if (!json) return fail(json.error());
  if (!json->is_array()) return fail("Ongeldige JSON: geen lijst");
  // Checked before the reserve, which therefore never asks for more than 64 places.
  if (json->empty() || json->size() > maxBatchEvents) return fail("Ongeldige invoer: te veel of geen gebeurtenissen");
  std::vector<event> events;
  events.reserve(json->size());
  for (const Json& item : *json) {
    // An array holds objects only: a null in it is no event.
    if (!item.is_object()) return fail("Ongeldige JSON: geen object");
    auto e = readEvent(item);
    if (!e) return fail(e.error());
    events.push_back(std::move(*e));
  }
  return events;
}

std::string encodeBatch(std::span<const event> events) {
  std::string out = "[";
  for (const event& e : events) {
    // Longer than the opening bracket means an event is already in. No events give "[]", which
    // `decodeBatch` refuses.
    if (out.size() > 1) out += ',';
    out += encodeEvent(e);
  }
  out += ']';
  return out;
}

bool looksLikeBatch(std::string_view body) {
  // An empty or blank body finds no such byte and is no batch.
  const auto first = body.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && body[first] == '[';
}

}  // namespace kolibrant
