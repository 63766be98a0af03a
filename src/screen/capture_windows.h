#pragma once

#include <windows.h>

#include "base/error.h"
#include "base/image.h"
#include "picture/capture.h"
#include "winapi/dimensions.h"

namespace kolibrant {

// The GDI calls that make and fill a capture. Tests replace one of them to make that
// step fail and check what the capture leaves behind; the releasing calls stay real.
struct GdiCalls {
  HDC (*getDC)(HWND) = &::GetDC;
  HDC (*createCompatibleDC)(HDC) = &::CreateCompatibleDC;
  HBITMAP (*createCompatibleBitmap)(HDC, int, int) = &::CreateCompatibleBitmap;
  HGDIOBJ (*selectObject)(HDC, HGDIOBJ) = &::SelectObject;
  BOOL (*bitBlt)(HDC, int, int, int, int, HDC, int, int, DWORD) = &::BitBlt;
  int (*getDIBits)(HDC, HBITMAP, UINT, UINT, LPVOID, LPBITMAPINFO, UINT) = &::GetDIBits;
};

// `capture` of the area of the virtual screen that starts at the origin of the screen DC
// (the primary's top-left corner) and is `size` large; the size is checked before any
// GDI call.
Result<Image> captureScreen(ScreenSize size, const GdiCalls& calls, const CaptureWish& wish = {});
// The same for one monitor's area, whose corner may lie left of or above the primary's.
Result<Image> captureArea(const MonitorArea& area, const GdiCalls& calls, const CaptureWish& wish = {});

}  // namespace kolibrant
