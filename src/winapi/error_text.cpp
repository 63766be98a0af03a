/*
 * Turns Windows error codes into UTF-8 text, with the number itself as the last resort, and wraps
 * that text in an Error.
 */
#include "winapi/error_text.h"

#include <cstdio>

#include "winapi/handles.h"
#include "winapi/text.h"

namespace kolibrant::win {

std::string errorText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The system allocates the message itself, so it must go back through LocalFree; after a failure
  // the buffer is still null and the view below is empty.
  LocalMemory owned(buffer);
  std::wstring_view text(buffer, buffer != nullptr ? length : 0);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  if (!text.empty()) return fromWide(text);
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "Windows-fout 0x%08lX", static_cast<unsigned long>(code));
  return fallback;
}

Error error(DWORD code) { return Error(errorText(code)); }

Error lastError() { return error(::GetLastError()); }

}  // namespace kolibrant::win
