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

// Every key a helper may press, by name (exact letter case); nullptr for an unknown name.
const KeyName* findKey(std::string_view name);
// The name of a Windows virtual key with its extended flag; a key the table has only once
// (an arrow from the numpad without the prefix) answers whatever its flag. nullptr when
// not in the table.
const KeyName* keyOfVirtualKey(std::uint16_t vk, bool extended);
// The whole table, for tests and menus.
std::span<const KeyName> allKeys();

}  // namespace kolibrant
