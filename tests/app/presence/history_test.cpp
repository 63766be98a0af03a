// The lines of the history screen, with the calendar of a fixed time zone (UTC), so that
// the expected texts do not depend on where the test runs.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "app/presence/history.h"

namespace kolibrant::apptest {
namespace {

using app::historyLine;
using app::historyLines;

std::tm utc(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds at{std::chrono::seconds(seconds)};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss clock{at - day};
  std::tm out{};
  out.tm_year = static_cast<int>(date.year()) - 1900;
  out.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  out.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  out.tm_wday = static_cast<int>(weekday{day}.c_encoding());
  out.tm_yday = (day - sys_days{date.year() / January / 1}).count();
  out.tm_hour = static_cast<int>(clock.hours().count());
  out.tm_min = static_cast<int>(clock.minutes().count());
  return out;
}

TEST(HistoryLine, DutchDaysTimesRightsAndEndings) {
  const struct {
    sessionRecord session;
    const char* line;
  } cases[] = {
      {{1797343320, 1797344340, "Jan", true, true, "stopped"},
       "di 15 dec 14:02–14:19 · Jan · bedienen · gestopt door jou"},
      // Past midnight: the end names its own day.
      {{1797465000, 1797466200, "192.168.1.20", false, false, "left"},
       "wo 16 dec 23:50–do 17 dec 00:10 · 192.168.1.20 · meekijken · gestopt door helper"},
      {{1798967100, 1798968000, "10.0.0.7", false, true, "limit"},
       "zo 3 jan 09:05–09:20 · 10.0.0.7 · bedienen · tijd verstreken"},
      {{1772352000, 1772352000, "Anna", true, false, "lost"},
       "zo 1 mrt 08:00–08:00 · Anna · meekijken · niet meer bereikbaar"},
      {{1772352000, 1772352030, "Anna", true, true, "unjoined"},
       "zo 1 mrt 08:00–08:00 · Anna · bedienen · niet gestart"},
      {{1772352000, 1772352600, "Anna", true, true, "replaced"},
       "zo 1 mrt 08:00–08:10 · Anna · bedienen · opnieuw verbonden"},
      // Written when it started and never completed: the program ended first.
      {{1772352000, 1772352000, "10.0.0.7", false, true, "open"},
       "zo 1 mrt 08:00 · 10.0.0.7 · bedienen · geen einde vastgelegd"},
      // An ending that only a later version knows.
      {{1772352000, 1772352060, "Anna", true, false, "moved"}, "zo 1 mrt 08:00–08:01 · Anna · meekijken · beëindigd"},
  };
  for (const auto& c : cases) EXPECT_EQ(historyLine(c.session, utc), c.line);
}

TEST(HistoryLine, TheListShowsTheNewestFirst) {
  const std::vector<sessionRecord> stored = {
      {1772352000, 1772352060, "oud", false, false, "left"},
      {1797343320, 1797344340, "nieuw", true, true, "stopped"},
  };
  const auto lines = historyLines(stored, utc);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], historyLine(stored[1], utc));
  EXPECT_EQ(lines[1], historyLine(stored[0], utc));
  EXPECT_TRUE(historyLines({}, utc).empty());
}

}  // namespace
}  // namespace kolibrant::apptest
