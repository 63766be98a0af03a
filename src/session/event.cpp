/*
 * Turns input events into JSON and back, and judges whether they are well formed. Decoding checks
 * only JSON types, so a caller runs `valid` or `directValid` on the result before acting on it.
 * Every check compares Kind exactly, letter case included.
 */
#include "session/event.h"

#include <cmath>

#include "base/json.h"
#include "base/utf.h"
#include "session/event_json.h"
#include "session/keys.h"

namespace kolibrant {
namespace {

bool onScreen(const event& e) {
  // Both edges count as on screen, so 0 and 1 pass; NaN and the infinities fail.
  return !std::isnan(e.X) && !std::isnan(e.Y) && e.X >= 0 && e.X <= 1 && e.Y >= 0 && e.Y <= 1;
}

// Reads an optional whole number: absent and null leave none.
Status readOptional(const Json& json, std::string_view name, std::optional<std::int64_t>& out) {
  const Json* member = findMember(json, name);
  if (member == nullptr || member->is_null()) return {};
  std::int64_t value = 0;
  // Read into a local first, so a failed read leaves `out` as it was.
  if (auto status = readField(json, name, value); !status) return status;
  out = value;
  return {};
}

}  // namespace

bool event::valid() const {
  if (Kind == "up" || Kind == "down" || Kind == "click" || Kind == "right") return onScreen(*this);
  // Counted in UTF-16 units, not bytes: a character outside the basic plane takes two, so 256 of
  // them fill the 512.
  if (Kind == "text") return !Text.empty() && utf16Length(Text) <= maxTextUnits;
  return Kind == "enter" || Kind == "backspace";
}

bool directValid(const event& e) {
  if (e.Kind == "move") return onScreen(e);
  if (e.Kind == "press" || e.Kind == "release") {
    return onScreen(e) && (e.Text == "left" || e.Text == "right" || e.Text == "middle");
  }
  if (e.Kind == "wheel") {
    // A turn of 1200 or -1200 passes; 0, 1201 or a missing Delta fails.
    return onScreen(e) && e.Delta && *e.Delta != 0 && *e.Delta >= -maxWheelDelta && *e.Delta <= maxWheelDelta;
  }
  if (e.Kind == "keydown" || e.Kind == "keyup") return findKey(e.Text) != nullptr;
  return e.valid();
}

// Typing and key kinds give false, so `host::injectLocked` keeps the monitor of the last pointer
// event for releasing held buttons.
bool placesPointer(std::string_view kind) {
  return kind == "click" || kind == "right" || kind == "up" || kind == "down" || kind == "move" || kind == "press" ||
         kind == "release" || kind == "wheel";
}

std::string encodeEvent(const event& e) {
  JsonWriter json;
  json.beginObject().field("Kind", e.Kind).field("X", e.X).field("Y", e.Y).field("Text", e.Text);
  if (e.Monitor) json.field("Monitor", *e.Monitor);
  if (e.Delta) json.field("Delta", *e.Delta);
  json.endObject();
  return json.take();
}

Result<event> decodeEvent(std::string_view text, std::size_t limit) {
  auto json = parseFirstJson(text, limit);
  if (!json) return fail(json.error());
  return readEvent(*json);
}

Result<event> readEvent(const Json& json) {
  if (!json.is_object() && !json.is_null()) return fail("Ongeldige JSON: geen object");
  event e;
  // All five reads run before the first status is looked at; the earliest failure in this order is
  // the one reported.
  for (auto status : {readField(json, "Kind", e.Kind), readField(json, "X", e.X), readField(json, "Y", e.Y),
                      readField(json, "Text", e.Text), readOptional(json, "Monitor", e.Monitor)}) {
    if (!status) return fail(status.error());
  }
  // Only the wheel has a turn; for every other kind it stays an unknown member, ignored
  // whatever it holds, as a plain host has always done.
  if (e.Kind == "wheel") {
    if (auto status = readOptional(json, "Delta", e.Delta); !status) return fail(status.error());
  }
  return e;
}

}  // namespace kolibrant
