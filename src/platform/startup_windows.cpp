/*
 * Writes or removes the current user's autostart value in the registry. configureStartup picks the
 * direction; turning it on first finds the program's own path, which enableStartup makes into a
 * command and stores. Both directions open the key through openRunKey, and a step that fails ends
 * the call with its own error.
 */
#include "platform/startup_windows.h"

#include <windows.h>

#include <string>

#include "platform/startup.h"
#include "winapi/error_text.h"
#include "winapi/handles.h"
#include "winapi/text.h"

namespace kolibrant {
namespace {

Result<win::RegistryKey> openRunKey() {
  HKEY key = nullptr;
  // Creates the key when it is absent; KEY_SET_VALUE is enough both to write and to delete a
  // value.
  LSTATUS result = ::RegCreateKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return fail(win::error(static_cast<DWORD>(result)));
  return win::RegistryKey(key);
}

// The full path of this program's file, however long: the buffer grows while the system
// cuts the path short.
Result<std::string> programFile() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail(win::lastError());
    // A path cut short returns the full buffer size, so only a smaller length means a whole path.
    if (length < buffer.size()) return win::fromWide(std::wstring_view(buffer.data(), length));
    // Doubling from 260 makes 33280 the last size tried.
    if (buffer.size() >= 32768) return fail(win::error(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

Status enableStartup(std::string_view programPath) {
  auto key = openRunKey();
  if (!key) return fail(key.error());
  auto command = startupCommand(programPath);
  if (!command) return fail(command.error());
  std::wstring data = win::pstr(*command);
  // The registry counts bytes and wants the closing NUL included: 10 characters take 22 bytes.
  auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  LSTATUS result = ::RegSetValueExW(key->get(), runValueName, 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(data.c_str()), bytes);
  if (result != ERROR_SUCCESS) return fail(win::error(static_cast<DWORD>(result)));
  return {};
}

Status disableStartup() {
  auto key = openRunKey();
  if (!key) return fail(key.error());
  LSTATUS result = ::RegDeleteValueW(key->get(), runValueName);
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) return fail(win::error(static_cast<DWORD>(result)));
  return {};
}

Status configureStartup(bool enabled) {
  if (!enabled) return disableStartup();
  auto path = programFile();
  if (!path) return fail(path.error());
  return enableStartup(*path);
}

}  // namespace kolibrant
