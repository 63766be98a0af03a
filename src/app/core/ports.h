#pragma once

// What the application needs from the window system, and nothing more. The Windows
// program implements these with real child controls and GDI (src/window/); tests use
// recording doubles (tests/app/). Everything here is called on the UI thread only,
// except `Window::wake`, which any thread may call.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/image.h"
#include "picture/pointer_shape.h"

namespace kolibrant::app {

// The Windows rectangle and point records, in client pixels unless a call says units.
struct rect {
  std::int32_t L = 0, T = 0, R = 0, B = 0;
  friend bool operator==(const rect&, const rect&) = default;
};
struct point {
  std::int32_t X = 0, Y = 0;
  friend bool operator==(const point&, const point&) = default;
};

// A frame ready for drawing: h rows of w pixels, top row first, bytes blue, green, red,
// unused; no gaps between rows (a top-down 32-bit DIB).
struct bitmap {
  int w = 0;
  int h = 0;
  PixelBuffer pixels;
};

// The eight fonts of the theme, made once when the controls are created.
enum class Font { control, brand, heading, hero, body, strong, small, code };

// Colours are 0xRRGGBB; the Windows side swaps to COLORREF at the call.
using Colour = std::uint32_t;

// Text flags as the screens pass them (the DrawText values).
inline constexpr unsigned flagWrap = 16;          // DT_WORDBREAK
inline constexpr unsigned flagRight = 2;          // DT_RIGHT
inline constexpr unsigned flagEllipsis = 0x8020;  // DT_SINGLELINE | DT_END_ELLIPSIS

// Child controls, addressed by their id (101..114, 201..217). Class names and style bits
// are the Windows ones ("EDIT", "BUTTON", "COMBOBOX", "LISTBOX"; ES_*, BS_*, CBS_*):
// plain numbers here, so the application states exactly what it creates.
class Controls {
 public:
  virtual ~Controls() = default;
  // Creates one hidden child control; a failure is fatal ("Windows-onderdeel kon niet
  // worden geopend: " + className) and is raised by the implementation.
  virtual void create(int id, std::string_view className, std::string_view text, std::uint32_t style,
                      std::uint32_t exStyle) = 0;
  virtual void setFont(int id, Font font) = 0;
  virtual void limitText(int id, int units) = 0;
  // Moves the control to `pixels` (client pixels: left, top, and right/bottom = left/top
  // plus the scaled width/height), then shows it.
  virtual void place(int id, rect pixels) = 0;
  virtual void hide(int id) = 0;
  [[nodiscard]] virtual std::string text(int id) const = 0;  // UTF-8; "" for an unknown id
  virtual void setText(int id, std::string_view text) = 0;
  // Combo boxes and list boxes: items, selection by row (-1 = none).
  virtual void clearItems(int id) = 0;
  virtual void addItem(int id, std::string_view text) = 0;
  [[nodiscard]] virtual int selection(int id) const = 0;
  virtual void select(int id, int row) = 0;
  // Check boxes.
  [[nodiscard]] virtual bool checked(int id) const = 0;
  virtual void setChecked(int id, bool on) = 0;
  virtual void enable(int id, bool on) = 0;
  // Gives the control the keyboard focus: at once while the window is in front, else when
  // the person comes back to it, so that keys typed in another program never land on it.
  // Id 0 is the main window itself: no control has the focus then.
  virtual void focus(int id) = 0;
  // The control that has the keyboard focus, or the one holding it (the edit inside a
  // combo box); 0 when no control of these has it.
  [[nodiscard]] virtual int focusedControl() const = 0;
  // Selects the whole text of an edit and copies it to the clipboard.
  virtual void copyAll(int id) = 0;
  // Scroll bars: positions 0..range-1, of which `page` show at once, the first at `position`.
  virtual void setScroll(int id, int range, int page, int position) = 0;
};

// Drawing commands for one paint, in 96-dpi units unless the name says pixels.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void box(int x, int y, int w, int h, Colour colour) = 0;
  virtual void label(std::string_view text, int x, int y, int w, int h, Font font, Colour colour,
                     unsigned flags) = 0;
  virtual void card(int x, int y, int w, int h) = 0;
  virtual void roundedBox(rect pixels, Colour fill, Colour border, int radius) = 0;
  // The program icon at a position and size in pixels.
  virtual void icon(int x, int y, int size) = 0;
  // Draws the frame stretched into `pixels` (no smoothing), only where it falls inside
  // `clip`.
  virtual void frame(const bitmap& picture, rect pixels, rect clip) = 0;
  // Draws the other pc's pointer at its own size, whatever the picture's scale, with its
  // top-left corner at (x, y) in pixels and blended by its alpha, only inside `clip`.
  virtual void pointer(const PointerShape& shape, int x, int y, rect clip) = 0;
};

// What the presence frame along the edges of this pc's screen shows while a helper is on
// this pc: nothing, or the bar's text and, for a one-time session, the time left.
struct Presence {
  bool shown = false;
  std::string text;      // "<helper> kijkt mee" or "<helper> bedient deze pc"
  std::string timeLeft;  // "14:32"; empty for permanent access
  // The monitor the helper sees, in virtual-screen pixels; all zero for the primary.
  rect monitor;
  Colour colour = 0;  // of the frame and the bar's edge
  friend bool operator==(const Presence&, const Presence&) = default;
};

// What a screen reader is told the client area holds: one item for every painted text,
// every child control shown and the remote picture, in reading order. Painted things have
// no id; a control's live state (enabled, focused, checked, its text as value) is read
// from the control itself by the window system.
enum class Role { text, pushButton, checkBox, editableText, comboBox, list, graphic };
struct AccessibleItem {
  Role role = Role::text;
  std::string name;
  rect pixels;  // client pixels
  int id = 0;   // the child control's id; 0 for what is painted
  friend bool operator==(const AccessibleItem&, const AccessibleItem&) = default;
};

// One entry of a menu that the window shows.
struct MenuItem {
  std::string text;
  bool enabled = true;
};

// What a screen reader announces without being asked.
enum class Announcement {
  alert,        // a question to the person at this pc appeared
  nameChanged,  // the status line says something new
};

// The main window itself.
class Window {
 public:
  virtual ~Window() = default;
  virtual void invalidate() = 0;
  virtual void setTitle(std::string_view title) = 0;
  virtual void restoreAndFront() = 0;
  virtual void flash() = 0;
  // Fills the whole monitor with the window, without frame or task bar (true), or gives
  // it back its former place and frame (false).
  virtual void fullScreen(bool on) = 0;
  // Shows a menu of `items` above client pixel `at` and waits for the choice: the chosen
  // item's index, or none when the menu was closed without one. Items whose `enabled`
  // is false are shown greyed and cannot be chosen.
  virtual std::optional<std::size_t> menu(const std::vector<MenuItem>& items, point at) = 0;
  // The presence frame and its bar, whatever the main window's state; called when what
  // it shows changes. Its "Stoppen" comes back as the command `idStopPresence`.
  virtual void presence(const Presence& now) = 0;
  // Tells screen readers about `item`, an index into the list `Application::accessible`
  // gives now.
  virtual void announce(Announcement what, std::size_t item) = 0;
  // Any thread: asks the UI thread to run one queued closure (posts msgRun). Called once
  // per queued closure, with the queue's lock held: it must not block or call back into
  // the application.
  virtual void wake() = 0;
};

}  // namespace kolibrant::app
