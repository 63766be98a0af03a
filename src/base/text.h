#pragma once

#include <string_view>

namespace kolibrant {

// Unicode White_Space, as the trimming of pasted codes and names needs it.
bool isSpace(char32_t rune);
// Removes white space from both ends; malformed bytes are kept.
std::string_view trimSpace(std::string_view text);

}  // namespace kolibrant
