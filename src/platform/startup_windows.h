#pragma once

#include <string_view>

#include "base/error.h"

// The autostart entry: the value "Kolibrant" under HKEY_CURRENT_USER's Run key. The program
// only writes or removes it; whether autostart is chosen lives in the device data.
namespace kolibrant {

inline constexpr const wchar_t* runKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* runValueName = L"Kolibrant";

// enableStartup with the running program's own path, or disableStartup.
Status configureStartup(bool enabled);
// Writes (or replaces) the entry that starts `programPath` with "--autostart". A command
// over the limit writes nothing.
Status enableStartup(std::string_view programPath);
// Removes the entry; no entry at all is success too.
Status disableStartup();

}  // namespace kolibrant
