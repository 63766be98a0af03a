/*
 * Keeps the session list in order of arrival, oldest first, and turns it into JSON and back. A
 * session is added when it starts and its entry is overwritten when it ends; both adding and
 * reading finish by trimming, so neither leaves more than historyLimit entries.
 */
#include "trust/session_history.h"

#include "trust/names.h"
#include "trust/session_history_json.h"

namespace kolibrant {
namespace {

void trimToLimit(std::vector<sessionRecord>& history) {
  if (history.size() > historyLimit) {
    // Entries go from the front, where the oldest are: with 103 entries and a limit of 100, the
    // first three are erased.
    history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(historyLimit));
  }
}

Status readRecord(const Json& j, sessionRecord& r) {
  Status s = readField(j, "Started", r.Started);
  if (s) s = readField(j, "Ended", r.Ended);
  if (s) s = readField(j, "Helper", r.Helper);
  if (s) s = readField(j, "Permanent", r.Permanent);
  if (s) s = readField(j, "Control", r.Control);
  if (s) s = readField(j, "End", r.End);
  return s;
}

}  // namespace

void addToHistory(std::vector<sessionRecord>& history, sessionRecord record) {
  record.Helper = cleanName(record.Helper);
  history.push_back(std::move(record));
  trimToLimit(history);
}

void finishInHistory(std::vector<sessionRecord>& history, sessionRecord finished) {
  // Stored names were cleaned when added, so this one must be cleaned too before the comparison
  // below can match.
  finished.Helper = cleanName(finished.Helper);
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    // Ended is left out of the comparison because it differs once the session is over. Searching
    // from the back picks the newest of several identical open entries.
    if (it->End == sessionEnd::open && it->Started == finished.Started && it->Helper == finished.Helper &&
        it->Permanent == finished.Permanent && it->Control == finished.Control) {
      *it = std::move(finished);
      return;
    }
  }
  addToHistory(history, std::move(finished));
}

void writeHistory(JsonWriter& w, const std::vector<sessionRecord>& history) {
  if (history.empty()) return;
  w.beginArray("History");
  for (const sessionRecord& r : history) {
    w.beginObject().field("Started", r.Started).field("Ended", r.Ended).field("Helper", r.Helper);
    w.field("Permanent", r.Permanent).field("Control", r.Control).field("End", r.End).endObject();
  }
  w.endArray();
}

std::vector<sessionRecord> readHistory(const Json* member) {
  std::vector<sessionRecord> history;
  if (member == nullptr || !member->is_array()) return history;
  for (const Json& element : *member) {
    sessionRecord r;
    // A record that fails halfway is dropped whole, and reading goes on with the next element.
    if (element.is_object() && readRecord(element, r)) history.push_back(std::move(r));
  }
  trimToLimit(history);
  return history;
}

}  // namespace kolibrant
