#pragma once

// The size of the primary monitor. Declared without windows.h so that portable code can
// name the type; defined for Windows only.
namespace kolibrant {

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// GetSystemMetrics of SM_CXSCREEN and SM_CYSCREEN: physical pixels once the process has
// declared itself DPI-aware.
ScreenSize dimensions();

}  // namespace kolibrant
