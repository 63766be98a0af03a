/*
 * Draws the theme's boxes, text, cards and owner-drawn buttons with GDI on the caller's device
 * context. `box`, `label` and `card` take 96-dpi units and get their pixels through `scaledRect`,
 * while `fill`, `roundedBox` and `button` work in pixels directly. Colours stay 0xRRGGBB until
 * `colorRef` converts them at the GDI call.
 */
#include "window/draw.h"

#include <algorithm>
#include <string>

#include "app/core/ids.h"
#include "app/look/palette.h"
#include "winapi/text.h"

namespace kolibrant::window {
namespace {

struct ButtonLook {
  app::Colour fill, border, text;
};

using namespace app;  // the control ids
constexpr int accentIds[] = {idShare, idConnect, idStop, idAllow, idConnectSaved, idSaveSettings, idStopPresence};
constexpr int dangerIds[] = {idRevoke, idStopPermanent};

// Later rules override earlier ones: ordinary, accent, danger, then pressed. Pressing changes only
// fill and text, so the border still tells the kinds apart.
ButtonLook lookOf(int id, bool pressed) {
  ButtonLook look{0x24252B, app::palette::divider, app::palette::mainText};
  if (std::ranges::find(accentIds, id) != std::end(accentIds)) look = {app::palette::accent, app::palette::accent, app::palette::white};
  if (std::ranges::find(dangerIds, id) != std::end(dangerIds)) look = {0x24252B, app::palette::highlight, app::palette::highlight};
  if (pressed) {
    look.fill = 0x92001D;
    look.text = app::palette::white;
  }
  return look;
}

std::wstring windowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

void fill(HDC dc, RECT pixels, app::Colour colour) {
  win::Brush brush(::CreateSolidBrush(colorRef(colour)));
  if (brush) ::FillRect(dc, &pixels, brush.get());
}

RECT scaledRect(const Scale& scale, int x, int y, int w, int h) {
  // A box at 1 of width 1 ends at scale(2), exactly where a box at 2 begins; scale(1) + scale(1)
  // could round differently.
  return RECT{scale(x), scale(y), scale(x + w), scale(y + h)};
}

void box(HDC dc, const Scale& scale, int x, int y, int w, int h, app::Colour colour) {
  fill(dc, scaledRect(scale, x, y, w, h), colour);
}

void label(HDC dc, const Scale& scale, std::string_view text, int x, int y, int w, int h, HFONT font,
           app::Colour colour, unsigned flags) {
  RECT area = scaledRect(scale, x, y, w, h);
  // Only the font is put back at the end. The text colour and background mode stay set on the DC,
  // so other text drawing sets its own, as `button` does.
  win::Selection selected(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, colorRef(colour));
  std::wstring wide = win::pstr(text);
  ::DrawTextW(dc, wide.c_str(), -1, &area, flags | DT_NOPREFIX);
}

void card(HDC dc, const Scale& scale, int x, int y, int w, int h) {
  box(dc, scale, x, y, w, h, app::palette::divider);
  // The inner box covers all but the edge: a width of 100 leaves 98 inside, one unit on either
  // side.
  box(dc, scale, x + 1, y + 1, w - 2, h - 2, 0x191A1F);
}

// RoundRect takes the width and height of the corner's whole ellipse, so a value of 8 curves over
// 4 pixels.
void roundedBox(HDC dc, RECT pixels, app::Colour fillColour, app::Colour border, int radiusPixels) {
  win::Brush brush(::CreateSolidBrush(colorRef(fillColour)));
  win::Pen pen(::CreatePen(PS_SOLID, 1, colorRef(border)));
  // Declared after their objects, so the selections end before the objects are deleted.
  win::Selection selectedBrush(dc, brush.get());
  win::Selection selectedPen(dc, pen.get());
  ::RoundRect(dc, pixels.left, pixels.top, pixels.right, pixels.bottom, radiusPixels, radiusPixels);
}

void button(const DRAWITEMSTRUCT& item, const Theme& theme) {
  const ButtonLook look = lookOf(static_cast<int>(item.CtlID), (item.itemState & ODS_SELECTED) != 0);
  HDC dc = item.hDC;
  // The rounded shape does not reach the corners of the rectangle, so the background is painted
  // there first.
  fill(dc, item.rcItem, app::palette::background);
  roundedBox(dc, item.rcItem, look.fill, look.border, theme.scale()(8));
  {
    win::Selection selected(dc, theme.font(app::Font::strong));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, colorRef(look.text));
    RECT area = item.rcItem;
    // Without DT_NOPREFIX, unlike `label`: an "&" in a caption underlines the next letter.
    // DT_VCENTER works only together with DT_SINGLELINE.
    std::wstring text = windowText(item.hwndItem);
    ::DrawTextW(dc, text.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if ((item.itemState & ODS_FOCUS) != 0) {
    // DrawFocusRect inverts pixels, so a second call on the same spot would erase the mark; the
    // full repaint above prevents that.
    RECT focus = item.rcItem;
    ::InflateRect(&focus, -3, -3);
    ::DrawFocusRect(dc, &focus);
  }
}

}  // namespace kolibrant::window
