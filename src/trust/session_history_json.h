#pragma once

// The history's place in the device file, for the device data's reader and writer.

#include <vector>

#include "base/json.h"
#include "trust/session_history.h"

namespace kolibrant {

// The "History" member: written only when it holds an entry, so that a record without
// sessions is written exactly as before the history existed. An older program ignores
// the member as unknown.
void writeHistory(JsonWriter& w, const std::vector<sessionRecord>& history);
// Reads what it can and never fails: a member that is not a list, or an entry that is
// not a record of this shape (damage, or a later version's other shape), is left out, so
// the history never keeps this pc's identity and access from loading. At most the last
// `historyLimit` entries are kept. `member` is null when the file has none.
std::vector<sessionRecord> readHistory(const Json* member);

}  // namespace kolibrant
