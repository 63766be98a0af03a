/*
 * Puts monitor rectangles in sending order, writes them as one text value and reads that value
 * back. A monitor is picked by its place in the list, so no step may shift an entry: the writer
 * stops at the first one it cannot send, and the reader gives an empty list at the first fault.
 * Both hold entries to the same bounds.
 */
#include "picture/monitors.h"

#include <algorithm>
#include <charconv>

#include "net/wire_extensions.h"

namespace kolibrant {
namespace {

bool withinBounds(const MonitorArea& m) {
  return m.width >= 1 && m.height >= 1 && m.width <= maxMonitorWidth && m.height <= maxMonitorHeight &&
         m.x >= -maxMonitorCoordinate && m.x <= maxMonitorCoordinate && m.y >= -maxMonitorCoordinate &&
         m.y <= maxMonitorCoordinate;
}

std::string formatOne(const MonitorArea& m) {
  return std::to_string(m.x) + "." + std::to_string(m.y) + "." + std::to_string(m.width) + "." +
         std::to_string(m.height);
}

// A whole decimal number with an optional minus sign, nothing before or after it; no
// more digits than a bounded coordinate has.
std::optional<int> readNumber(std::string_view text) {
  const std::size_t digits = text.size() - (text.starts_with('-') ? 1 : 0);
  // Five digits cannot overflow an int, but 99999 still passes here and is left to withinBounds. A
  // lone "-" counts as no digits.
  if (digits < 1 || digits > 5) return std::nullopt;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<MonitorArea> readOne(std::string_view entry) {
  int numbers[4];
  for (int i = 0; i < 4; ++i) {
    // The fourth number takes all that is left, so in "1.2.3.4.5" it is "4.5", which readNumber
    // refuses.
    const auto dot = i < 3 ? entry.find('.') : entry.size();
    if (dot == std::string_view::npos) return std::nullopt;
    auto number = readNumber(entry.substr(0, dot));
    if (!number) return std::nullopt;
    numbers[i] = *number;
    // After the fourth number `dot + 1` is one past the end; the min keeps the cut within the
    // entry.
    entry.remove_prefix(std::min(dot + 1, entry.size()));
  }
  MonitorArea m{numbers[0], numbers[1], numbers[2], numbers[3]};
  if (!withinBounds(m)) return std::nullopt;
  return m;
}

}  // namespace

MonitorList orderedMonitors(MonitorList all, std::size_t primary) {
  if (primary >= all.size() || !withinBounds(all[primary])) return {};
  MonitorList ordered{all[primary]};
  // Taken out while `primary` still points at it: the filter below may shift the entries.
  all.erase(all.begin() + static_cast<std::ptrdiff_t>(primary));
  std::erase_if(all, [](const MonitorArea& m) { return !withinBounds(m); });
  // Stable, so monitors with the same corner keep the order they came in.
  std::stable_sort(all.begin(), all.end(), [](const MonitorArea& a, const MonitorArea& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  ordered.insert(ordered.end(), all.begin(), all.end());
  return ordered;
}

std::string formatMonitors(const MonitorList& monitors) {
  std::string out;
  for (std::size_t i = 0; i < monitors.size() && i < maxMonitors; ++i) {
    if (!withinBounds(monitors[i])) break;  // a later monitor would take this one's place
    std::string one = (out.empty() ? "" : "/") + formatOne(monitors[i]);
    // `one` already counts its slash, so the value never outgrows the limit the reader checks.
    if (out.size() + one.size() > maxWireTokenValue) break;
    out += one;
  }
  return out;
}

MonitorList parseMonitors(std::string_view value) {
  MonitorList monitors;
  if (value.empty() || value.size() > maxWireTokenValue) return {};
  for (;;) {
    const auto slash = value.find('/');
    auto one = readOne(value.substr(0, slash));
    // A thirteenth entry empties the whole list, and so does a trailing slash, which leaves an
    // empty entry to read.
    if (!one || monitors.size() == maxMonitors) return {};
    monitors.push_back(*one);
    if (slash == std::string_view::npos) return monitors;
    value.remove_prefix(slash + 1);
  }
}

std::optional<std::size_t> parseMonitorIndex(std::string_view value) {
  // Two digits reach every index below 12. The unsigned read refuses a minus sign, while "07"
  // reads as 7.
  if (value.empty() || value.size() > 2) return std::nullopt;
  std::size_t index = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
  if (error != std::errc() || end != value.data() + value.size() || index >= maxMonitors) return std::nullopt;
  return index;
}

}  // namespace kolibrant
