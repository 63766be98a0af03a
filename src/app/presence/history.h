#pragma once

// The history screen: the sessions that helpers held on this pc, newest first, opened
// from the access screen.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/core/ports.h"
#include "app/core/ui.h"
#include "trust/session_history.h"

namespace kolibrant::app {

// Seconds since 1970 to the calendar and clock of this pc's time zone.
using localTimeFunction = std::function<std::tm(std::int64_t seconds)>;
std::tm localTime(std::int64_t seconds);

// One line of the list: "di 15 dec 14:02–14:19 · Jan · bedienen · gestopt door jou". A
// session that ended on another day names that day at its end too; one without a known
// end shows only its start.
std::string historyLine(const sessionRecord& session, const localTimeFunction& toLocal = localTime);
// The lines of a history (oldest first, as stored), newest first.
std::vector<std::string> historyLines(const std::vector<sessionRecord>& history,
                                      const localTimeFunction& toLocal = localTime);

// Opens the screen with the device data's history.
void showHistory(Ui& ui);
// Draws the screen's texts over the background and header.
void paintHistory(Ui& ui, Canvas& canvas);

}  // namespace kolibrant::app
