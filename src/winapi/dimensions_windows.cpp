/*
 * Asks Windows for the size of the primary monitor and for work areas; both work-area functions
 * pick a monitor and share one helper that reads its rectangle.
 */
#include <windows.h>

#include "winapi/dimensions.h"

namespace kolibrant {

ScreenSize dimensions() { return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}; }

namespace {

ScreenArea workAreaOfMonitor(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // When the monitor cannot be read, the whole primary screen stands in: 1920 by 1080 gives {0, 0,
  // 1920, 1080}.
  if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) {
    const ScreenSize screen = dimensions();
    return {0, 0, screen.width, screen.height};
  }
  return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

}  // namespace

// The primary monitor is the one holding the origin.
ScreenArea workArea() { return workAreaOfMonitor(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)); }

ScreenArea workAreaOf(HWND window) { return workAreaOfMonitor(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)); }

}  // namespace kolibrant
