// The helper's own mouse and keyboard on the picture of the viewed pc.

#include <algorithm>

#include "app/look/screens.h"
#include "app/one_time/flows.h"

namespace kolibrant::app {
namespace {

// The view screen's own keys while the picture does not have the keyboard.
constexpr std::uint16_t vkEscape = 0x1B;
constexpr std::uint16_t vkF11 = 0x7A;

constexpr std::string_view keyboardHint =
    "Je toetsenbord bedient nu de andere pc. Klik buiten het beeld om het terug te krijgen.";

// The connected line as the view screen shows it after joining.
std::string connectedLine(const UiState& s) {
  return s.activeViewer && s.activeViewer->control() ? "Verbonden  •  Bediening toegestaan"
                                                     : "Verbonden  •  Alleen meekijken";
}

void takeKeyboard(Ui& ui) {
  UiState& s = ui.state;
  if (s.pictureKeyboard) return;
  s.pictureKeyboard = true;
  s.statusLine = std::string(keyboardHint);
  ui.repaint();
}

}  // namespace

bool directControl(const UiState& s) {
  return s.activeViewer && s.activeViewer->control() && s.activeViewer->offered("hands");
}

std::optional<PictureSpot> pictureSpot(const UiState& s, int x, int y) {
  const rect r = s.frameRect, shown = s.frameClip;
  if (r.R - r.L < 2 || r.B - r.T < 2) return std::nullopt;
  const bool inside = x >= shown.L && x < shown.R && y >= shown.T && y < shown.B;
  const auto fraction = [](int v, int low, int high) {
    return std::clamp(double(v - low) / double(high - low - 1), 0.0, 1.0);
  };
  return PictureSpot{fraction(x, r.L, r.R), fraction(y, r.T, r.B), inside};
}

void giveKeyboardBack(Ui& ui) {
  UiState& s = ui.state;
  if (!s.pictureKeyboard) return;
  s.pictureKeyboard = false;
  s.highSurrogate = 0;
  if (s.statusLine == keyboardHint) s.statusLine = connectedLine(s);
  ui.repaint();
}

bool pointerInput(Ui& ui, PointerAction action, int x, int y, int data) {
  UiState& s = ui.state;
  if (s.screen != screenView) return false;
  const auto spot = pictureSpot(s, x, y);
  const bool inside = spot && spot->inside;
  switch (action) {
    case PointerAction::press:
      if (!inside) {
        giveKeyboardBack(ui);
        return false;
      }
      // Keys typed after a click in the picture never press a button of this window.
      ui.controls.focus(0);
      if (!directControl(s)) return false;
      takeKeyboard(ui);
      return false;
    case PointerAction::release:
      if (!inside) return false;
      if (data == 0) screenInput(ui, "click", x, y);
      if (data == 1) screenInput(ui, "right", x, y);
      return false;
    case PointerAction::wheel:
      if (inside && data != 0) screenInput(ui, data < 0 ? "down" : "up", x, y);
      return false;
    case PointerAction::move: return false;
  }
  return false;
}

bool keyInput(Ui& ui, bool down, std::uint16_t vk, bool) {
  UiState& s = ui.state;
  if (s.screen != screenView || s.pictureKeyboard) return false;
  const bool full = s.viewMode == ViewMode::full;
  if (vk != vkF11 && !(vk == vkEscape && full)) return false;
  if (down) switchFullScreen(ui);
  return true;
}

bool charInput(Ui& ui, char16_t) { return ui.state.screen == screenView && ui.state.pictureKeyboard; }

}  // namespace kolibrant::app
