#include <windows.h>

#include "screen/screen_windows.h"

namespace kolibrant {
namespace {

struct Found {
  MonitorList all;
  std::size_t primary = SIZE_MAX;
};

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& found = *reinterpret_cast<Found*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoW(monitor, &info)) return TRUE;  // gone between the two calls
  const RECT& r = info.rcMonitor;
  if ((info.dwFlags & MONITORINFOF_PRIMARY) != 0) found.primary = found.all.size();
  found.all.push_back(MonitorArea{r.left, r.top, r.right - r.left, r.bottom - r.top});
  return TRUE;
}

}  // namespace

MonitorList monitors() {
  Found found;
  if (!::EnumDisplayMonitors(nullptr, nullptr, &addMonitor, reinterpret_cast<LPARAM>(&found))) return {};
  // Without a primary the list cannot be numbered as promised: none is offered.
  if (found.primary == SIZE_MAX) return {};
  return orderedMonitors(std::move(found.all), found.primary);
}

}  // namespace kolibrant
