/*
 * Carries out the application's drawing commands on one device context. Boxes, text and cards go
 * to the free drawing functions with the theme's scale and fonts, while the icon, pictures and the
 * pointer are drawn here in pixels. `frame` and `pointer` narrow the clipping between SaveDC and
 * RestoreDC, so that later commands are not cut off.
 */
#include "window/gdi_canvas.h"

#include "winapi/dib.h"
#include "winapi/handles.h"
#include "window/draw.h"

namespace kolibrant::window {

void GdiCanvas::box(int x, int y, int w, int h, app::Colour colour) {
  // The `window::` is needed: inside the class the bare name finds this method and hides the free
  // function.
  window::box(dc_, theme_.scale(), x, y, w, h, colour);
}

void GdiCanvas::label(std::string_view text, int x, int y, int w, int h, app::Font font, app::Colour colour,
                      unsigned flags) {
  window::label(dc_, theme_.scale(), text, x, y, w, h, theme_.font(font), colour, flags);
}

void GdiCanvas::card(int x, int y, int w, int h) { window::card(dc_, theme_.scale(), x, y, w, h); }

void GdiCanvas::roundedBox(app::rect pixels, app::Colour fill, app::Colour border, int radius) {
  // The rectangle is in pixels already; only the radius still needs scaling.
  window::roundedBox(dc_, RECT{pixels.L, pixels.T, pixels.R, pixels.B}, fill, border, theme_.scale()(radius));
}

void GdiCanvas::icon(int x, int y, int size) {
  if (icon_ != nullptr) ::DrawIconEx(dc_, x, y, icon_, size, size, 0, nullptr, DI_NORMAL);
}

void GdiCanvas::frame(const app::bitmap& picture, app::rect pixels, app::rect clip) {
  if (picture.w <= 0 || picture.h <= 0) return;
  // StretchDIBits gets no buffer length and would read past a short one. At four bytes a pixel,
  // 1920 by 1080 needs 8,294,400 bytes; widening before multiplying avoids int overflow.
  if (picture.pixels.size() < static_cast<std::size_t>(picture.w) * static_cast<std::size_t>(picture.h) * 4) return;
  const BITMAPINFO info = win::topDownDib(picture.w, picture.h);
  // No smoothing: the plain mode is also the fast one.
  ::SetStretchBltMode(dc_, COLORONCOLOR);
  const int saved = ::SaveDC(dc_);
  ::IntersectClipRect(dc_, clip.L, clip.T, clip.R, clip.B);
  ::StretchDIBits(dc_, pixels.L, pixels.T, pixels.R - pixels.L, pixels.B - pixels.T, 0, 0, picture.w, picture.h,
                  picture.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  ::RestoreDC(dc_, saved);
}

void GdiCanvas::pointer(const PointerShape& shape, int x, int y, app::rect clip) {
  if (!validShape(shape)) return;
  const BITMAPINFO info = win::topDownDib(shape.width, shape.height);
  void* bits = nullptr;
  win::Bitmap image(::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  win::MemoryDc memory(::CreateCompatibleDC(dc_));
  if (!image || bits == nullptr || !memory) return;
  // AlphaBlend takes the colours multiplied by the alpha already.
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < shape.bgra.size(); i += 4) {
    const unsigned alpha = shape.bgra[i + 3];
    // Adding 127 rounds to the nearest value: colour 200 at alpha 128 gives (25600 + 127) / 255 =
    // 100. Alpha 255 keeps the colour and alpha 0 makes it 0.
    for (std::size_t c = 0; c < 3; ++c) out[i + c] = static_cast<std::uint8_t>((shape.bgra[i + c] * alpha + 127) / 255);
    out[i + 3] = static_cast<std::uint8_t>(alpha);
  }
  // Declared after the bitmap and the memory DC, so the selection ends before either is deleted.
  win::Selection selection(memory.get(), image.get());
  if (!selection) return;
  const int saved = ::SaveDC(dc_);
  ::IntersectClipRect(dc_, clip.L, clip.T, clip.R, clip.B);
  // The constant alpha of 255 adds no fading; each pixel's own alpha decides.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::GdiAlphaBlend(dc_, x, y, shape.width, shape.height, memory.get(), 0, 0, shape.width, shape.height, blend);
  ::RestoreDC(dc_, saved);
}

}  // namespace kolibrant::window
