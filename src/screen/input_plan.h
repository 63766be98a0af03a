#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "picture/monitors.h"
#include "session/event.h"
#include "winapi/dimensions.h"

// What one input event becomes, worked out apart from the Windows calls that carry it out,
// so that the rules hold on every platform's tests. The constants are the values of the
// Windows SDK; input_windows.cpp checks them against its headers.
namespace kolibrant {

namespace inputcode {
inline constexpr std::uint32_t leftDown = 0x0002;
inline constexpr std::uint32_t leftUp = 0x0004;
inline constexpr std::uint32_t rightDown = 0x0008;
inline constexpr std::uint32_t rightUp = 0x0010;
inline constexpr std::uint32_t middleDown = 0x0020;
inline constexpr std::uint32_t middleUp = 0x0040;
inline constexpr std::uint32_t move = 0x0001;
inline constexpr std::uint32_t wheel = 0x0800;
inline constexpr std::int32_t wheelNotch = 120;
inline constexpr std::uint32_t extendedKey = 0x0001;
inline constexpr std::uint32_t keyUp = 0x0002;
inline constexpr std::uint32_t unicode = 0x0004;
inline constexpr std::uint16_t enterKey = 13;
inline constexpr std::uint16_t backspaceKey = 8;
}  // namespace inputcode

struct Pixel {
  int x = 0;
  int y = 0;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

// One mouse INPUT record at the cursor's position: no coordinates of its own, so a "move"
// is a move by nothing, after the cursor was placed.
struct MouseStep {
  std::uint32_t flags = 0;
  std::int32_t data = 0;
  friend bool operator==(const MouseStep&, const MouseStep&) = default;
};

// One keyboard INPUT record: a virtual key, or a UTF-16 unit with the unicode flag. A
// named key's scan code is the keyboard layout's, which only Windows knows: 0 here.
struct KeyRecord {
  std::uint16_t vk = 0;
  std::uint16_t scan = 0;
  std::uint32_t flags = 0;
  friend bool operator==(const KeyRecord&, const KeyRecord&) = default;
};

// ((width - 1) * x, (height - 1) * y), each cut towards zero, so that 1 reaches the last
// column and row. x and y are fractions 0..1.
Pixel targetPixel(ScreenSize screen, double x, double y);
// The same within one monitor, in virtual-screen pixels: offset by its corner, which may
// lie left of or above the primary's.
Pixel targetPixel(const MonitorArea& monitor, double x, double y);

// "click", "right", "up", "down", "move", "press", "release" and "wheel": events that move
// the cursor first.
bool isMouseKind(std::string_view kind);
// The mouse records of a plain mouse kind in order; empty for any other kind.
std::vector<MouseStep> mouseSteps(std::string_view kind);
// The same for any mouse kind: a "move" is one move record, so that the window under the
// cursor hears of it in order with the buttons; "press" and "release" the down or up of
// their button; "wheel" its Delta. Empty for any other kind or an unknown button.
std::vector<MouseStep> mouseSteps(const event& e);
// The records of "text" (a down and an up record per UTF-16 unit, a malformed byte as
// U+FFFD), "enter" and "backspace" (a down and an up), "keydown" and "keyup" (one record of
// the named key, with the extended flag where keys.h has it); empty for any other kind or
// an unknown key.
std::vector<KeyRecord> keyRecords(const event& e);

}  // namespace kolibrant
