#pragma once

#include "winapi/dimensions.h"

// Where the main window opens and how small it may be made, against the work area of the
// monitor: the design size wherever it fits, else the work area's, so that the title bar and
// the bottom edge never lie under the taskbar.
namespace kolibrant::window {

struct WindowBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowBox&, const WindowBox&) = default;
};

// The design size (outer pixels), each side cut to the work area's when larger, centred in
// the work area.
WindowBox startBox(ScreenArea work, int width, int height);

// The design minimum (outer pixels), each side lowered to the work area's when larger.
ScreenSize minimumSize(ScreenArea work, int width, int height);

}  // namespace kolibrant::window
