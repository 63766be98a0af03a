#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The keys a helper may press on the shared pc, by the names that travel on the wire.
namespace kolibrant {

struct KeyName {
  std::string_view name;
  // The Windows virtual key; screen/input_windows.cpp checks the values against the SDK.
  std::uint16_t vk;
  // Whether the key sends the extended scan-code prefix, as WM_KEYDOWN's lParam bit 24
  // says: a right Ctrl or Alt, the arrows and the block above them, the numpad's Enter
  // and divide.
  bool extended;
};

// Virtual keys as the Windows SDK numbers them; the extended flag as a standard keyboard
// sends it.
inline constexpr KeyName keyTable[] = {
    {"Tab", 0x09, false},
    {"Escape", 0x1B, false},
    {"Enter", 0x0D, false},
    {"Backspace", 0x08, false},
    {"Space", 0x20, false},
    {"Left", 0x25, true},
    {"Up", 0x26, true},
    {"Right", 0x27, true},
    {"Down", 0x28, true},
    {"Home", 0x24, true},
    {"End", 0x23, true},
    {"PageUp", 0x21, true},
    {"PageDown", 0x22, true},
    {"Insert", 0x2D, true},
    {"Delete", 0x2E, true},
    {"F1", 0x70, false},
    {"F2", 0x71, false},
    {"F3", 0x72, false},
    {"F4", 0x73, false},
    {"F5", 0x74, false},
    {"F6", 0x75, false},
    {"F7", 0x76, false},
    {"F8", 0x77, false},
    {"F9", 0x78, false},
    {"F10", 0x79, false},
    {"F11", 0x7A, false},
    {"F12", 0x7B, false},
    {"Apps", 0x5D, true},
    {"Control", 0x11, false},
    {"RightControl", 0x11, true},
    {"Shift", 0x10, false},
    {"RightShift", 0xA1, false},
    {"Alt", 0x12, false},
    {"RightAlt", 0x12, true},
    {"Win", 0x5B, true},
    {"RightWin", 0x5C, true},
    {"A", 0x41, false},
    {"B", 0x42, false},
    {"C", 0x43, false},
    {"D", 0x44, false},
    {"E", 0x45, false},
    {"F", 0x46, false},
    {"G", 0x47, false},
    {"H", 0x48, false},
    {"I", 0x49, false},
    {"J", 0x4A, false},
    {"K", 0x4B, false},
    {"L", 0x4C, false},
    {"M", 0x4D, false},
    {"N", 0x4E, false},
    {"O", 0x4F, false},
    {"P", 0x50, false},
    {"Q", 0x51, false},
    {"R", 0x52, false},
    {"S", 0x53, false},
    {"T", 0x54, false},
    {"U", 0x55, false},
    {"V", 0x56, false},
    {"W", 0x57, false},
    {"X", 0x58, false},
    {"Y", 0x59, false},
    {"Z", 0x5A, false},
    {"0", 0x30, false},
    {"1", 0x31, false},
    {"2", 0x32, false},
    {"3", 0x33, false},
    {"4", 0x34, false},
    {"5", 0x35, false},
    {"6", 0x36, false},
    {"7", 0x37, false},
    {"8", 0x38, false},
    {"9", 0x39, false},
    {"CapsLock", 0x14, false},
    {"NumLock", 0x90, true},
    {"PrintScreen", 0x2C, true},
    {"Pause", 0x13, false},
    {"Num0", 0x60, false},
    {"Num1", 0x61, false},
    {"Num2", 0x62, false},
    {"Num3", 0x63, false},
    {"Num4", 0x64, false},
    {"Num5", 0x65, false},
    {"Num6", 0x66, false},
    {"Num7", 0x67, false},
    {"Num8", 0x68, false},
    {"Num9", 0x69, false},
    {"NumEnter", 0x0D, true},
    {"Multiply", 0x6A, false},
    {"Add", 0x6B, false},
    {"Subtract", 0x6D, false},
    {"Decimal", 0x6E, false},
    {"Divide", 0x6F, true},
    {"Semicolon", 0xBA, false},
    {"Equals", 0xBB, false},
    {"Comma", 0xBC, false},
    {"Minus", 0xBD, false},
    {"Period", 0xBE, false},
    {"Slash", 0xBF, false},
    {"Backquote", 0xC0, false},
    {"LeftBracket", 0xDB, false},
    {"Backslash", 0xDC, false},
    {"RightBracket", 0xDD, false},
    {"Quote", 0xDE, false},
    {"Oem102", 0xE2, false},
};

// Every key a helper may press, by name (exact letter case); nullptr for an unknown name.
const KeyName* findKey(std::string_view name);
// The name of a Windows virtual key with its extended flag; a key the table has only once
// (an arrow from the numpad without the prefix) answers whatever its flag. nullptr when
// not in the table.
const KeyName* keyOfVirtualKey(std::uint16_t vk, bool extended);
// The whole table, for tests and menus.
constexpr std::span<const KeyName> allKeys() { return keyTable; }

}  // namespace kolibrant
