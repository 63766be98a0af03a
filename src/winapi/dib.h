#pragma once

#include <windows.h>

namespace kolibrant::win {

// The record of a 32-bit picture whose first row is its top one (a negative height says
// so), as the program's pictures are laid out in memory.
inline BITMAPINFO topDownDib(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace kolibrant::win
