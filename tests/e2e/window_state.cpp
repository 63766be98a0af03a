// Tells the end-to-end runs how Windows sees the program's main windows, which the X side
// cannot show without a window manager: one line per main window, "minimised" or "shown".
//   window_state.exe           report
//   window_state.exe close     ask every main window to close, as its close box would
// Closing through WM_CLOSE lets the program end its sessions and services the way a user's
// click does; killing its process would not.

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool closing = false;

BOOL CALLBACK visit(HWND window, LPARAM) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  if (::lstrcmpW(name, L"Kolibrant.Main.02") != 0) return TRUE;
  if (closing) ::PostMessageW(window, WM_CLOSE, 0, 0);
  std::printf("%s\n", ::IsIconic(window) ? "minimised" : "shown");
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  closing = argc > 1 && std::strcmp(argv[1], "close") == 0;
  ::EnumWindows(visit, 0);
  return 0;
}
