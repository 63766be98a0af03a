#pragma once

// The record of the sessions that helpers held on this pc, kept in the device data so
// that the owner can see afterwards who came in while they were away.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kolibrant {

// One finished session. Times are seconds since 1970 (UTC), as the system clock gave
// them; the screen shows them in local time.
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
}  // namespace sessionEnd

// The most sessions kept; older ones are dropped.
inline constexpr std::size_t historyLimit = 100;

// Appends `record` (its helper text cleaned as a name: no control characters, at most
// 48 characters) and drops the oldest entries
// beyond `historyLimit`.
void addToHistory(std::vector<sessionRecord>& history, sessionRecord record);

}  // namespace kolibrant
