/*
 * Lets the application paint without knowing GDI: the same commands serve the off-screen picture
 * and the window itself, depending on the device context passed in.
 */
#pragma once

#include <windows.h>

#include "app/core/ports.h"
#include "window/theme.h"

namespace kolibrant::window {

// The application's drawing commands on one device context for one paint.
class GdiCanvas final : public app::Canvas {
 public:
  GdiCanvas(HDC dc, const Theme& theme, HICON icon) : dc_(dc), theme_(theme), icon_(icon) {}

  void box(int x, int y, int w, int h, app::Colour colour) override;
  void label(std::string_view text, int x, int y, int w, int h, app::Font font, app::Colour colour,
             unsigned flags) override;
  void card(int x, int y, int w, int h) override;
  void roundedBox(app::rect pixels, app::Colour fill, app::Colour border, int radius) override;
  void icon(int x, int y, int size) override;
  void frame(const app::bitmap& picture, app::rect pixels, app::rect clip) override;
  // `x` and `y` are the top left of the shape in pixels; it is drawn at its own size.
  void pointer(const PointerShape& shape, int x, int y, app::rect clip) override;

 private:
  HDC dc_;
  // Held by reference, so the theme must outlive the canvas.
  const Theme& theme_;
  // May be null; `icon` then draws nothing.
  HICON icon_;
};

}  // namespace kolibrant::window
