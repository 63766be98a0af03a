#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolibrant {

// One monitor of the shared pc, in virtual-screen pixels: the primary's top-left corner
// is 0,0, so a monitor left of or above it has negative coordinates.
struct MonitorArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const MonitorArea&, const MonitorArea&) = default;
};
using MonitorList = std::vector<MonitorArea>;

// The shared pc's monitors as they are now, primary first (see `orderedMonitors`); read
// anew at every call, since a monitor may come or go during a session. Empty when the
// platform cannot tell. Called on request threads, with no lock of the host held.
using monitorsFunction = std::function<MonitorList()>;

// The offer token whose value lists the host's monitors, and the Prefer token with which
// our viewer picks one by its place in that list.
inline constexpr std::string_view monitorsOffer = "monitors";
inline constexpr std::string_view monitorPreference = "monitor";

// What the list carries at most; a pc with more shares the first ones.
inline constexpr std::size_t maxMonitors = 12;
// Windows keeps the virtual screen within 16-bit coordinates; a monitor is no larger than
// a capture may be.
inline constexpr int maxMonitorCoordinate = 32767;
inline constexpr int maxMonitorWidth = 7680;
inline constexpr int maxMonitorHeight = 4320;

// Primary first (the monitor `primary` indexes), then the others left to right and, where
// they share a left edge, top to bottom. Monitors outside the bounds above are left out;
// without a primary within them the list is empty, since entry 0 must be the primary.
MonitorList orderedMonitors(MonitorList all, std::size_t primary);

// "x.y.w.h/x.y.w.h": as many monitors as fit into one offer value, in their order.
std::string formatMonitors(const MonitorList& monitors);
// The list as the host sent it; empty when anything in it breaks the bounds or the form,
// so that a viewer never picks from a list it read only in part.
MonitorList parseMonitors(std::string_view value);

// A place in the list as a Prefer or event value: a decimal number below maxMonitors.
std::optional<std::size_t> parseMonitorIndex(std::string_view value);

}  // namespace kolibrant
