#pragma once

#include "base/json.h"
#include "session/event.h"

namespace kolibrant {

// One event from a JSON value already read, by the rules of `decodeEvent`; apart from
// event.h so that its readers need not see the JSON library.
Result<event> readEvent(const Json& json);

}  // namespace kolibrant
