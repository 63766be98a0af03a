/*
 * Turns stored session records into Dutch list lines and shows them on the history screen.
 * showHistory takes the records from the device data snapshot, historyLines walks them backwards,
 * and historyLine builds each text from the small formatters above it. Times pass through a
 * replaceable conversion function, so the formatting itself does not depend on this pc's time
 * zone. paintHistory draws the texts around the list, including the status line that showHistory
 * set.
 */
#include "app/presence/history.h"

#include <array>
#include <cstdio>

#include "app/look/palette.h"
#include "app/look/screens.h"
#include "app/remembered/remembered.h"

namespace kolibrant::app {
namespace {

using namespace palette;

// Indexed by tm_wday, so the row must start with Sunday; the months below likewise follow tm_mon,
// where 0 is January.
constexpr std::array<const char*, 7> days = {"zo", "ma", "di", "wo", "do", "vr", "za"};
constexpr std::array<const char*, 12> months = {"jan", "feb", "mrt", "apr", "mei", "jun",
                                                "jul", "aug", "sep", "okt", "nov", "dec"};

std::string dayOf(const std::tm& t) {
  // An index outside the table falls back to its first entry instead of reading past the array.
  const int weekday = t.tm_wday >= 0 && t.tm_wday < 7 ? t.tm_wday : 0;
  const int month = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
  return std::string(days[static_cast<std::size_t>(weekday)]) + " " + std::to_string(t.tm_mday) + " " +
         months[static_cast<std::size_t>(month)];
}

std::string clockOf(const std::tm& t) {
  char text[8];
  // The remainders keep each number to two digits and perhaps a sign, so even "-99:-99" with its
  // terminator fits the 8 bytes.
  std::snprintf(text, sizeof text, "%02d:%02d", t.tm_hour % 100, t.tm_min % 100);
  return text;
}

std::string endText(std::string_view end) {
  if (end == sessionEnd::left) return "gestopt door helper";
  if (end == sessionEnd::stopped) return "gestopt door jou";
  if (end == sessionEnd::limit) return "tijd verstreken";
  if (end == sessionEnd::lost) return "niet meer bereikbaar";
  if (end == sessionEnd::unjoined) return "niet gestart";
  if (end == sessionEnd::replaced) return "opnieuw verbonden";
  if (end == sessionEnd::open) return "geen einde vastgelegd";
  return "beëindigd";  // an ending that a later version knows
}

bool sameDay(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

}  // namespace

std::tm localTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm out{};
#ifdef _WIN32
  // The two platforms take the same arguments in opposite order.
  localtime_s(&out, &t);
#else
  localtime_r(&t, &out);
#endif
  return out;
}

std::string historyLine(const sessionRecord& s, const localTimeFunction& toLocal) {
  const std::tm start = toLocal(s.Started);
  const std::tm end = toLocal(s.Ended);
  std::string line = dayOf(start) + " " + clockOf(start);
  // A session without a known end shows only its start.
  if (s.End != sessionEnd::open) {
    line += "–";
    // A session from 23:50 to 00:10 reads "di 15 dec 23:50–wo 16 dec 00:10"; within one day the
    // end is just the clock.
    if (!sameDay(start, end)) line += dayOf(end) + " ";
    line += clockOf(end);
  }
  line += " · " + s.Helper + " · " + (s.Control ? "bedienen" : "meekijken") + " · " + endText(s.End);
  return line;
}

std::vector<std::string> historyLines(const std::vector<sessionRecord>& history, const localTimeFunction& toLocal) {
  std::vector<std::string> lines;
  lines.reserve(history.size());
  for (auto it = history.rbegin(); it != history.rend(); ++it) lines.push_back(historyLine(*it, toLocal));
  return lines;
}

void showHistory(Ui& ui) {
  const auto lines = historyLines(snapshotOf(ui).History);
  fillCombo(ui, idHistoryList, lines);
  // fillCombo leaves a row selected when there are lines; the history offers nothing to choose, so
  // that selection is cleared.
  ui.controls.select(idHistoryList, -1);
  // Set before layout, which places controls according to the current screen.
  ui.state.screen = screenHistory;
  ui.state.statusLine = lines.empty() ? "Er zijn nog geen sessies met deze pc geweest."
                                      : "De nieuwste sessie staat bovenaan; de laatste 100 worden bewaard.";
  layout(ui);
}

void paintHistory(Ui& ui, Canvas& c) {
  const int W = ui.state.clientWidth, H = ui.state.clientHeight;
  c.label("Geschiedenis", 56, 100, W - 112, 38, Font::heading, mainText, 0);
  c.label("Wie er met deze pc verbonden was: wanneer, wie, met welke rechten en hoe het eindigde.", 56, 140,
          W - 112, 24, Font::small, secondText, 0);
  // Ends at W - 212, which keeps it clear of the "Terug" button that starts at W - 180.
  c.label(ui.state.statusLine, 56, H - 57, W - 268, 36, Font::small, secondText, 0);
}

}  // namespace kolibrant::app
