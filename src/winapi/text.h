#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Text on its way to and from Windows calls. Windows-only: wchar_t is 16 bits there.
namespace kolibrant::win {

// A NUL-terminated UTF-16 copy of UTF-8 text for a Windows call, with every NUL character
// removed, so that a NUL inside the text cannot cut it short at the system.
std::wstring pstr(std::string_view utf8);
inline std::wstring pstr(const std::string& utf8) { return pstr(std::string_view(utf8)); }
inline std::wstring pstr(const char* utf8) { return pstr(std::string_view(utf8)); }
// The same for a path, which is UTF-16 already.
std::wstring pstr(const std::filesystem::path& path);

// UTF-16 from Windows back to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string fromWide(std::wstring_view text);

}  // namespace kolibrant::win
