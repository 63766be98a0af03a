// The Windows half of the vault's platform calls (trust/replace_file.h, trust/environment.h).
#include <windows.h>

#include <string>

#include "trust/environment.h"
#include "trust/replace_file.h"
#include "winapi/error_text.h"
#include "winapi/text.h"

namespace kolibrant {

Status replaceFile(const std::filesystem::path& source, const std::filesystem::path& target) {
  // Both lie in one folder, so the move never has to copy across volumes.
  if (!::MoveFileExW(win::pstr(source).c_str(), win::pstr(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(win::lastError());
  }
  return {};
}

// The process's own environment block, which SetEnvironmentVariableW changes too.
std::optional<std::filesystem::path> environmentPath(const char* name) {
  std::wstring wideName = win::pstr(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::filesystem::path();
    }
    // A value that did not fit comes back as the size it needs, its NUL included.
    if (length < value.size()) {
      value.resize(length);
      return std::filesystem::path(value);
    }
    value.resize(length);
  }
}

Result<std::filesystem::path> userConfigFolder() {
  if (auto appData = environmentPath("AppData"); appData && !appData->empty()) return *appData;
  return fail("Geen map voor gebruikersinstellingen: %AppData% is niet gezet");
}

}  // namespace kolibrant
