#pragma once

// The record of the sessions that helpers held on this pc, kept in the device data so
// that the owner can see afterwards who came in while they were away.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kolibrant {

// One session, written when it starts and completed when it ends. Times are seconds
// since 1970 (UTC), as the system clock gave them; the screen shows them in local time.
struct sessionRecord {
  std::int64_t Started = 0;
  std::int64_t Ended = 0;
  std::string Helper;      // one-time: the helper's address; permanent: the helper's name
  bool Permanent = false;  // a paired helper rather than a one-time code
  bool Control = false;    // the helper could control this pc, not only watch
  std::string End;         // one of the endings below; a later version may add others
  friend bool operator==(const sessionRecord&, const sessionRecord&) = default;
};

// How a session ended, as stored in `End`.
namespace sessionEnd {
inline constexpr std::string_view left = "left";        // the helper left
inline constexpr std::string_view stopped = "stopped";  // stopped on this pc
inline constexpr std::string_view limit = "limit";      // the session's time ran out
inline constexpr std::string_view lost = "lost";        // the helper was no longer reachable
inline constexpr std::string_view unjoined = "unjoined";  // admitted, but the helper never came
inline constexpr std::string_view replaced = "replaced";  // a new session of the helper took its place
// Not ended yet: running, or the program ended before the session did (closed, crashed,
// the power cut); `Ended` is then `Started`.
inline constexpr std::string_view open = "open";
}  // namespace sessionEnd

// The most sessions kept; older ones are dropped.
inline constexpr std::size_t historyLimit = 100;

// Appends `record` (its helper text cleaned as a name: no control characters, at most
// 48 characters) and drops the oldest entries
// beyond `historyLimit`.
void addToHistory(std::vector<sessionRecord>& history, sessionRecord record);

// Completes the entry that was added, open, when the session of `finished` started (the
// last open one with its start, helper and rights) with `finished`'s end; adds
// `finished` as a new entry when that one is not there (never written, or dropped since).
void finishInHistory(std::vector<sessionRecord>& history, sessionRecord finished);

}  // namespace kolibrant
