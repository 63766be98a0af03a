#include "window/gdi_canvas.h"

#include "window/draw.h"

namespace kolibrant::window {

void GdiCanvas::box(int x, int y, int w, int h, app::Colour colour) {
  window::box(dc_, theme_.scale(), x, y, w, h, colour);
}

void GdiCanvas::label(std::string_view text, int x, int y, int w, int h, app::Font font, app::Colour colour,
                      unsigned flags) {
  window::label(dc_, theme_.scale(), text, x, y, w, h, theme_.font(font), colour, flags);
}

void GdiCanvas::card(int x, int y, int w, int h) { window::card(dc_, theme_.scale(), x, y, w, h); }

void GdiCanvas::roundedBox(app::rect pixels, app::Colour fill, app::Colour border, int radius) {
  window::roundedBox(dc_, RECT{pixels.L, pixels.T, pixels.R, pixels.B}, fill, border, theme_.scale()(radius));
}

void GdiCanvas::icon(int x, int y, int size) {
  if (icon_ != nullptr) ::DrawIconEx(dc_, x, y, icon_, size, size, 0, nullptr, DI_NORMAL);
}

void GdiCanvas::frame(const app::bitmap& picture, app::rect pixels, app::rect clip) {
  if (picture.w <= 0 || picture.h <= 0) return;
  if (picture.pixels.size() < static_cast<std::size_t>(picture.w) * static_cast<std::size_t>(picture.h) * 4) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = picture.w;
  info.bmiHeader.biHeight = -picture.h;  // rows run from top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // No smoothing: the plain mode is also the fast one.
  ::SetStretchBltMode(dc_, COLORONCOLOR);
  const int saved = ::SaveDC(dc_);
  ::IntersectClipRect(dc_, clip.L, clip.T, clip.R, clip.B);
  ::StretchDIBits(dc_, pixels.L, pixels.T, pixels.R - pixels.L, pixels.B - pixels.T, 0, 0, picture.w, picture.h,
                  picture.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  ::RestoreDC(dc_, saved);
}

}  // namespace kolibrant::window
