#pragma once

#include <string_view>

namespace kolibrant {

// Unicode White_Space, as the trimming of pasted codes and names needs it.
bool isSpace(char32_t rune);
// Removes white space from both ends; malformed bytes are kept.
std::string_view trimSpace(std::string_view text);
// Equal when ASCII letters are compared without regard to case; other bytes as they are.
bool equalFoldAscii(std::string_view a, std::string_view b);

}  // namespace kolibrant
