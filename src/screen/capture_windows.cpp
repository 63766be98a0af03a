#include "screen/capture_windows.h"

#include <algorithm>

#include "screen/pixels.h"
#include "screen/screen_windows.h"
#include "winapi/handles.h"

namespace kolibrant {
namespace {

// SRCCOPY | CAPTUREBLT: layered windows are part of what the user sees.
constexpr DWORD screenCopy = SRCCOPY | CAPTUREBLT;
static_assert(screenCopy == 0x40CC0020);

// A 32-bit top-down DIB: negative height puts the first row at the top.
BITMAPINFO dibInfo(ScreenSize size) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size.width;
  info.bmiHeader.biHeight = -size.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// Draws the pointer into `target`, which holds the virtual screen from `origin` on, as the
// user sees it: its current shape with the hot spot on its position. Nothing when it is
// hidden or Windows cannot say; a capture never fails for the pointer.
void drawPointer(HDC target, POINT origin) {
  CURSORINFO pointer{};
  pointer.cbSize = sizeof pointer;
  if (!::GetCursorInfo(&pointer) || (pointer.flags & CURSOR_SHOWING) == 0 || pointer.hCursor == nullptr) return;
  ICONINFO icon{};
  if (!::GetIconInfo(pointer.hCursor, &icon)) return;
  // GetIconInfo hands over copies of the shape's bitmaps.
  win::Bitmap mask(icon.hbmMask);
  win::Bitmap colour(icon.hbmColor);
  ::DrawIconEx(target, pointer.ptScreenPos.x - origin.x - static_cast<int>(icon.xHotspot),
               pointer.ptScreenPos.y - origin.y - static_cast<int>(icon.yHotspot), pointer.hCursor, 0, 0, 0, nullptr,
               DI_NORMAL);
}

}  // namespace

Result<Image> captureScreen(ScreenSize size, const GdiCalls& calls, const CaptureWish& wish) {
  return captureArea(MonitorArea{0, 0, size.width, size.height}, calls, wish);
}

Result<Image> captureArea(const MonitorArea& area, const GdiCalls& calls, const CaptureWish& wish) {
  const ScreenSize size{area.width, area.height};
  if (!captureSizeSupported(size)) return fail("Schermformaat niet ondersteund");
  // Some rows alone are taken one copy a stripe, packed into a picture of their own.
  const auto& stripes = wish.stripes;
  const bool someRows = stripes && stripes->every >= 1 && stripes->rows >= 1 && stripes->first >= 0 &&
                        rowsTaken(*stripes, size.height) > 0;
  const ScreenSize taken{size.width, someRows ? rowsTaken(*stripes, size.height) : size.height};

  // Declared in the order of making, so that leaving the scope releases in reverse:
  // selection, bitmap, memory DC, screen DC.
  win::WindowDc screen(nullptr, calls.getDC(nullptr));
  if (!screen) return fail("Geen schermtoegang");
  win::MemoryDc memory(calls.createCompatibleDC(screen.get()));
  if (!memory) return fail("Schermbuffer mislukt");
  win::Bitmap bitmap(calls.createCompatibleBitmap(screen.get(), taken.width, taken.height));
  if (!bitmap) return fail("Bitmap mislukt");
  {
    win::Selection selection(memory.get(), bitmap.get(), calls.selectObject);
    if (!selection) return fail("Selectie mislukt");
    // The screen DC spans the whole virtual screen with the primary's corner at 0,0; a
    // DC made for one monitor's device does not start at that monitor everywhere.
    const int band = captureBandRows(size.width);
    BOOL copied = TRUE;
    if (someRows) {
      for (int top = stripes->first, to = 0; copied && top < size.height; top += stripes->every) {
        const int rows = std::min(stripes->rows, size.height - top);
        copied = calls.bitBlt(memory.get(), 0, to, size.width, rows, screen.get(), area.x, area.y + top, screenCopy);
        to += rows;
      }
    } else {
      for (int top = 0; copied && top < size.height; top += band) {
        copied = calls.bitBlt(memory.get(), 0, top, size.width, std::min(band, size.height - top), screen.get(),
                              area.x, area.y + top, screenCopy);
      }
    }
    if (copied && wish.pointer && !someRows) drawPointer(memory.get(), POINT{area.x, area.y});
    selection.restore();
    if (!copied) return fail("Schermoverdracht mislukt");
  }

  // The DIB's pixels are turned into RGBA where they lie: a second buffer of the screen's
  // size would cost its page faults and a pass over memory at every capture.
  Image image = Image::uninitialised(taken.width, taken.height, PixelOrder::rgba);
  BITMAPINFO info = dibInfo(taken);
  if (calls.getDIBits(screen.get(), bitmap.get(), 0, static_cast<UINT>(taken.height), image.pixels.data(), &info,
                      DIB_RGB_COLORS) == 0) {
    return fail("Schermdata mislukt");
  }
  rgbaFromDib(image.pixels.data(), image);
  return image;
}

Result<Image> capture(const CaptureWish& wish) {
  if (wish.monitor) return captureArea(*wish.monitor, GdiCalls{}, wish);
  return captureScreen(dimensions(), GdiCalls{}, wish);
}

}  // namespace kolibrant
