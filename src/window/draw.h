#pragma once

#include <windows.h>

#include <string_view>

#include "app/core/ports.h"
#include "window/theme.h"

// The drawing operations of the theme. Each makes and deletes its own brushes and pens and
// leaves the DC's selections as it found them. Positions are 96-dpi units unless the
// parameter says pixels.
namespace kolibrant::window {

// 0xRRGGBB to the Windows order 0x00BBGGRR.
constexpr COLORREF colorRef(app::Colour colour) {
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// Right and bottom exclusive.
void fill(HDC dc, RECT pixels, app::Colour colour);
// Right and bottom are scaled from the sums, so that adjacent boxes meet without gaps.
RECT scaledRect(const Scale& scale, int x, int y, int w, int h);
void box(HDC dc, const Scale& scale, int x, int y, int w, int h, app::Colour colour);
// Text with DT_NOPREFIX added: an "&" is always drawn as itself.
void label(HDC dc, const Scale& scale, std::string_view text, int x, int y, int w, int h, HFONT font,
           app::Colour colour, unsigned flags);
// A border one unit wide around the inside of a card.
void card(HDC dc, const Scale& scale, int x, int y, int w, int h);
void roundedBox(HDC dc, RECT pixels, app::Colour fillColour, app::Colour border, int radiusPixels);

// One owner-drawn button (WM_DRAWITEM): accent, danger or ordinary by its id; pressed and
// focused as the item state says.
void button(const DRAWITEMSTRUCT& item, const Theme& theme);

}  // namespace kolibrant::window
