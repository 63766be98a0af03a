#include "session/keys.h"

#include <algorithm>
#include <array>

namespace kolibrant {

const KeyName* findKey(std::string_view name) {
  auto at = std::ranges::find(keyTable, name, &KeyName::name);
  return at == std::end(keyTable) ? nullptr : &*at;
}

const KeyName* keyOfVirtualKey(std::uint16_t vk, bool extended) {
  const KeyName* only = nullptr;
  int same = 0;
  for (const KeyName& key : keyTable) {
    if (key.vk != vk) continue;
    if (key.extended == extended) return &key;
    only = &key;
    ++same;
  }
  // Enter and the numpad's Enter differ by the flag alone; a flag that matches neither of
  // two is no key of ours.
  return same == 1 ? only : nullptr;
}

}  // namespace kolibrant
