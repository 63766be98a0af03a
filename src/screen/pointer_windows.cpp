#include <windows.h>

#include <cstdint>
#include <vector>

#include "screen/screen_windows.h"
#include "winapi/dib.h"
#include "winapi/handles.h"

namespace kolibrant {
namespace {

// The bitmap's pixels as 32-bit BGRA, rows top to bottom; a monochrome one comes out
// black and white. Empty when GDI refuses.
std::vector<std::uint8_t> pixelsOf(HDC dc, HBITMAP bitmap, int width, int height) {
  BITMAPINFO info = win::topDownDib(width, height);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  if (::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) != height) return {};
  return pixels;
}

// One byte a pixel: 1 where a black-and-white picture is white.
std::vector<std::uint8_t> bitsOf(const std::vector<std::uint8_t>& pixels, std::size_t first, std::size_t count) {
  std::vector<std::uint8_t> bits(count);
  for (std::size_t i = 0; i < count; ++i) bits[i] = pixels[(first + i) * 4] != 0 ? 1 : 0;
  return bits;
}

}  // namespace

PointerLook readPointer() {
  CURSORINFO info{};
  info.cbSize = sizeof info;
  if (!::GetCursorInfo(&info) || (info.flags & CURSOR_SHOWING) == 0 || info.hCursor == nullptr) return {};
  return PointerLook{true, info.ptScreenPos.x, info.ptScreenPos.y,
                     static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(info.hCursor))};
}

std::optional<PointerShape> readPointerShape(std::uint64_t cursor) {
  const auto handle = reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(cursor));
  ICONINFO icon{};
  if (handle == nullptr || !::GetIconInfo(handle, &icon)) return std::nullopt;
  // GetIconInfo hands over copies of the shape's bitmaps.
  win::Bitmap mask(icon.hbmMask);
  win::Bitmap colour(icon.hbmColor);
  BITMAP masks{};
  if (!mask || ::GetObjectW(mask.get(), sizeof masks, &masks) == 0) return std::nullopt;
  // A monochrome pointer keeps its AND mask above its XOR mask in one bitmap twice as tall.
  const int width = masks.bmWidth;
  const int height = colour ? masks.bmHeight : masks.bmHeight / 2;
  if (width < 1 || height < 1 || width > maxPointerSide || height > maxPointerSide) return std::nullopt;
  const int hotX = static_cast<int>(icon.xHotspot);
  const int hotY = static_cast<int>(icon.yHotspot);
  win::WindowDc screen(nullptr, ::GetDC(nullptr));
  if (!screen) return std::nullopt;
  const auto maskPixels = pixelsOf(screen.get(), mask.get(), width, masks.bmHeight);
  if (maskPixels.empty()) return std::nullopt;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  PointerShape shape;
  if (colour) {
    const auto colours = pixelsOf(screen.get(), colour.get(), width, height);
    if (colours.empty()) return std::nullopt;
    shape = shapeFromColour(width, height, colours, bitsOf(maskPixels, 0, count), hotX, hotY);
  } else {
    shape = shapeFromMasks(width, height, bitsOf(maskPixels, 0, count), bitsOf(maskPixels, count, count), hotX, hotY);
  }
  if (!validShape(shape)) return std::nullopt;
  return shape;
}

PointerSource pointerSource() { return {&readPointer, &readPointerShape}; }

}  // namespace kolibrant
