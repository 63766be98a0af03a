/*
 * Converts between UTF-8 and the UTF-16 of Windows calls; both pstr overloads defined here pass
 * through one helper that drops NULs.
 */
#include "winapi/text.h"

#include <algorithm>

#include "base/utf.h"

namespace kolibrant::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

namespace {

std::wstring withoutNuls(std::wstring text) {
  std::erase(text, L'\0');
  return text;
}

}  // namespace

std::wstring pstr(std::string_view utf8) {
  std::u16string units = utf8ToUtf16(utf8);
  return withoutNuls(std::wstring(units.begin(), units.end()));
}

std::wstring pstr(const std::filesystem::path& path) { return withoutNuls(path.native()); }

// The cast relies on the equal sizes asserted above; the length travels along, so the text needs
// no terminating NUL.
std::string fromWide(std::wstring_view text) {
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace kolibrant::win
