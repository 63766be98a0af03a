#include <windows.h>

#include "winapi/dimensions.h"

namespace kolibrant {

ScreenSize dimensions() { return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}; }

ScreenArea workArea() {
  // The primary monitor is the one holding the origin.
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) {
    const ScreenSize screen = dimensions();
    return {0, 0, screen.width, screen.height};
  }
  return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

}  // namespace kolibrant
