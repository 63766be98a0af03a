#pragma once

// The size of the primary monitor and the part of it that windows may use. Declared without
// windows.h so that portable code can name the types; defined for Windows only.

struct HWND__;  // what HWND points to under windows.h's STRICT handle types

namespace kolibrant {

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// A rectangle of the screen in physical pixels: right and bottom exclusive.
struct ScreenArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  [[nodiscard]] int width() const { return right - left; }
  [[nodiscard]] int height() const { return bottom - top; }
};

// GetSystemMetrics of SM_CXSCREEN and SM_CYSCREEN: physical pixels once the process has
// declared itself DPI-aware.
ScreenSize dimensions();

// The work area of the primary monitor (rcWork of GetMonitorInfoW): the screen without the
// taskbar and other docked bars. Read anew at every call, since the taskbar may move.
ScreenArea workArea();

// The work area of the monitor that holds the largest part of `window` (the nearest one
// when it lies on none): a window on a smaller second monitor must fit that one.
ScreenArea workAreaOf(HWND__* window);

}  // namespace kolibrant
