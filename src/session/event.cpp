#include "session/event.h"

#include <cmath>

#include "base/json.h"
#include "base/utf.h"

namespace kolibrant {

bool event::valid() const {
  if (Kind == "up" || Kind == "down" || Kind == "click" || Kind == "right") {
    return !std::isnan(X) && !std::isnan(Y) && X >= 0 && X <= 1 && Y >= 0 && Y <= 1;
  }
  if (Kind == "text") return !Text.empty() && utf16Length(Text) <= maxTextUnits;
  return Kind == "enter" || Kind == "backspace";
}

std::string encodeEvent(const event& e) {
  JsonWriter json;
  json.beginObject().field("Kind", e.Kind).field("X", e.X).field("Y", e.Y).field("Text", e.Text);
  if (e.Monitor) json.field("Monitor", *e.Monitor);
  json.endObject();
  return json.take();
}

Result<event> decodeEvent(std::string_view text, std::size_t limit) {
  auto json = parseFirstJson(text, limit);
  if (!json) return fail(json.error());
  if (!json->is_object() && !json->is_null()) return fail("Ongeldige JSON: geen object");
  event e;
  for (auto status : {readField(*json, "Kind", e.Kind), readField(*json, "X", e.X), readField(*json, "Y", e.Y),
                      readField(*json, "Text", e.Text)}) {
    if (!status) return fail(status.error());
  }
  if (const Json* monitor = findMember(*json, "Monitor"); monitor != nullptr && !monitor->is_null()) {
    std::int64_t index = 0;
    if (auto status = readField(*json, "Monitor", index); !status) return fail(status.error());
    e.Monitor = index;
  }
  return e;
}

}  // namespace kolibrant
