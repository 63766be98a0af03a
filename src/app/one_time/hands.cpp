// The helper's own mouse and keyboard on the picture of the viewed pc.

#include <algorithm>
#include <array>
#include <span>

#include "app/look/screens.h"
#include "app/one_time/flows.h"
#include "base/utf.h"
#include "session/keys.h"

namespace kolibrant::app {
namespace {

// The view screen's own keys while the picture does not have the keyboard.
constexpr std::uint16_t vkEscape = 0x1B;
constexpr std::uint16_t vkF11 = 0x7A;

constexpr std::string_view keyboardHint =
    "Toetsen gaan naar de andere pc. Klik naast het beeld om terug te gaan.";

constexpr std::array<std::string_view, 3> buttonNames{"left", "right", "middle"};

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

// Queues a direct event on the picture's monitor and notes what it holds down. A full
// queue drops it, and nothing is noted: its release is then never sent either.
bool queueDirect(Ui& ui, event e) {
  UiState& s = ui.state;
  if (!s.inputQueue) return false;
  e = onShownMonitor(s, std::move(e));
  const bool queued = e.Kind == "move" ? s.inputQueue->tryPutMove(e) : s.inputQueue->tryPut(e);
  if (!queued) {
    s.statusLine = "Bediening is bezet. Probeer opnieuw.";
    ui.repaint();
    return false;
  }
  s.pressed.note(e);
  return true;
}

event at(std::string_view kind, const PictureSpot& spot, std::string_view text = {}) {
  return event{std::string(kind), spot.x, spot.y, std::string(text)};
}

// Whether this side holds `key` down on the viewed pc.
bool holds(const PressedInput& pressed, std::string_view key) {
  const auto held = pressed.releases();
  return std::ranges::any_of(held, [key](const event& e) { return e.Kind == "keyup" && e.Text == key; });
}

// Keys whose characters come as WM_CHAR: sent as characters, so the helper's layout
// decides what the person at the other pc gets.
bool printable(std::string_view name) {
  if (name.size() == 1) return true;  // A..Z, 0..9
  constexpr std::string_view typed[] = {
      "Space",   "Semicolon", "Equals",     "Comma",     "Minus",        "Period",  "Slash", "Backquote",
      "LeftBracket", "Backslash", "RightBracket", "Quote", "Oem102",   "Multiply", "Add",   "Subtract",
      "Decimal", "Divide"};
  if (std::ranges::find(typed, name) != std::end(typed)) return true;
  return name.size() == 4 && name.starts_with("Num") && name[3] >= '0' && name[3] <= '9';
}

// Ctrl or Alt held for a shortcut: letters and digits then go as keys. AltGr (which Windows
// makes of the left Ctrl and the right Alt) types characters instead.
bool shortcutHeld(const PressedInput& pressed) {
  const bool ctrl = holds(pressed, "Control") || holds(pressed, "RightControl");
  const bool alt = holds(pressed, "Alt") || holds(pressed, "RightAlt");
  const bool altGr = holds(pressed, "RightAlt") && holds(pressed, "Control");
  return (ctrl || alt) && !altGr;
}

bool pointerDirect(Ui& ui, PointerAction action, const PictureSpot& spot, int data) {
  UiState& s = ui.state;
  const bool button = data >= 0 && data < static_cast<int>(buttonNames.size());
  const unsigned bit = button ? 1u << data : 0;
  switch (action) {
    case PointerAction::press:
      if (!button || !spot.inside) return false;
      takeKeyboard(ui);
      if (!queueDirect(ui, at("press", spot, buttonNames[static_cast<std::size_t>(data)]))) return false;
      s.heldButtons |= bit;
      return true;
    case PointerAction::release:
      if (!button || (s.heldButtons & bit) == 0) return false;
      s.heldButtons &= ~bit;
      queueDirect(ui, at("release", spot, buttonNames[static_cast<std::size_t>(data)]));
      return false;
    case PointerAction::move:
      if (spot.inside || s.heldButtons != 0) queueDirect(ui, at("move", spot));
      return false;
    case PointerAction::wheel:
      if (spot.inside && data != 0) {
        event turn = at("wheel", spot);
        turn.Delta = std::clamp<std::int64_t>(data, -maxWheelDelta, maxWheelDelta);
        queueDirect(ui, std::move(turn));
      }
      return false;
  }
  return false;
}

bool pointerPlain(Ui& ui, PointerAction action, int x, int y, int data, bool inside) {
  if (!inside) return false;
  if (action == PointerAction::release && data == 0) screenInput(ui, "click", x, y);
  if (action == PointerAction::release && data == 1) screenInput(ui, "right", x, y);
  if (action == PointerAction::wheel && data != 0) screenInput(ui, data < 0 ? "down" : "up", x, y);
  return false;
}

// A key for the picture: its down and up by name, except a character key without a
// shortcut held, whose character follows as WM_CHAR.
void keyDirect(Ui& ui, bool down, const KeyName& key) {
  UiState& s = ui.state;
  if (!down) {
    if (holds(s.pressed, key.name)) queueDirect(ui, event{"keyup", 0, 0, std::string(key.name)});
    return;
  }
  if (printable(key.name) && !shortcutHeld(s.pressed)) return;
  queueDirect(ui, event{"keydown", 0, 0, std::string(key.name)});
}

// The keys the helper's own Windows keeps for itself, from the view screen's menu: each
// goes down in order and comes up in reverse.
struct Chord {
  std::string_view label;
  std::span<const std::string_view> keys;
};
constexpr std::string_view windowsKey[] = {"Win"};
constexpr std::string_view altTab[] = {"Alt", "Tab"};
constexpr std::string_view ctrlEsc[] = {"Control", "Escape"};
constexpr std::string_view taskManager[] = {"Control", "Shift", "Escape"};
constexpr Chord chords[] = {
    {"Windows-toets", windowsKey},
    {"Alt+Tab", altTab},
    {"Ctrl+Esc", ctrlEsc},
    {"Ctrl+Shift+Esc (Taakbeheer)", taskManager},
};
constexpr std::string_view noSecureAttention = "Ctrl+Alt+Del kan geen programma sturen";

}  // namespace

bool directControl(const UiState& s) {
  return s.activeViewer && s.activeViewer->control() && s.activeViewer->offered(handsOffer);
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

void releaseHeld(Ui& ui) {
  UiState& s = ui.state;
  s.heldButtons = 0;
  if (s.pressed.empty()) return;
  const auto releases = s.pressed.releases();
  s.pressed.clear();
  if (!s.inputQueue) return;
  // The queue keeps room for these; a release that finds it full is the host's to make,
  // as it lets go of what a quiet helper holds.
  for (const event& e : releases) (void)s.inputQueue->tryPut(e);
}

void giveKeyboardBack(Ui& ui) {
  UiState& s = ui.state;
  releaseHeld(ui);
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
  const point here{x, y};
  if (action == PointerAction::move && s.lastPointer == here) return false;
  s.lastPointer = here;
  if (action == PointerAction::press && !inside) {
    giveKeyboardBack(ui);
    return false;
  }
  // Keys typed after a click in the picture never press a button of this window.
  if (action == PointerAction::press) ui.controls.focus(0);
  if (!directControl(s)) return pointerPlain(ui, action, x, y, data, inside);
  return spot && pointerDirect(ui, action, *spot, data);
}

bool keyInput(Ui& ui, bool down, std::uint16_t vk, bool extended) {
  UiState& s = ui.state;
  if (s.screen != screenView) return false;
  if (s.pictureKeyboard) {
    if (const KeyName* key = keyOfVirtualKey(vk, extended)) keyDirect(ui, down, *key);
    return true;  // a key the table lacks does nothing, here or there
  }
  const bool full = s.viewMode == ViewMode::full;
  if (vk != vkF11 && !(vk == vkEscape && full)) return false;
  if (down) switchFullScreen(ui);
  return true;
}

bool charInput(Ui& ui, char16_t unit) {
  UiState& s = ui.state;
  if (s.screen != screenView || !s.pictureKeyboard) return false;
  if (unit < 0x20 || unit == 0x7F) return true;  // Tab, Enter, Esc, Backspace, Ctrl+letter: sent as keys
  if (unit >= 0xD800 && unit < 0xDC00) {
    s.highSurrogate = unit;
    return true;
  }
  std::u16string typed;
  if (unit >= 0xDC00 && unit < 0xE000) {
    if (s.highSurrogate == 0) return true;  // half a character: nothing to send
    typed.push_back(std::exchange(s.highSurrogate, 0));
  }
  typed.push_back(unit);
  queueDirect(ui, event{"text", 0, 0, utf16ToUtf8(typed)});
  return true;
}

void specialKeys(Ui& ui) {
  if (!directControl(ui.state)) return;
  std::vector<MenuItem> items;
  for (const Chord& chord : chords) items.push_back({std::string(chord.label), true});
  items.push_back({std::string(noSecureAttention), false});
  const auto rows = placements(ui.state);
  const auto row = std::ranges::find_if(rows, [](const Placement& p) { return p.id == idSpecialKeys; });
  point corner;
  if (row != rows.end()) corner = point{pixelsOf(ui, *row).L, pixelsOf(ui, *row).T};
  const auto chosen = ui.window.menu(items, corner);
  if (!chosen || *chosen >= std::size(chords)) return;
  const Chord& chord = chords[*chosen];
  for (std::string_view key : chord.keys) queueDirect(ui, event{"keydown", 0, 0, std::string(key)});
  for (auto key = chord.keys.rbegin(); key != chord.keys.rend(); ++key) {
    queueDirect(ui, event{"keyup", 0, 0, std::string(*key)});
  }
}

}  // namespace kolibrant::app
