// Tells the end-to-end runs how Windows sees the program's main windows, which the X side
// cannot show without a window manager: one line per main window, "minimised" or "shown".
//   window_state.exe           report
//   window_state.exe close     ask every main window to close, as its close box would
//   window_state.exe minimise  minimise every main window, as its title bar's button would
// Closing through WM_CLOSE lets the program end its sessions and services the way a user's
// click does; killing its process would not. Both report the state before the change.

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

enum class Change { none, close, minimise } change = Change::none;

BOOL CALLBACK visit(HWND window, LPARAM) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  if (::lstrcmpW(name, L"Kolibrant.Main.02") != 0) return TRUE;
  std::printf("%s\n", ::IsIconic(window) ? "minimised" : "shown");
  if (change == Change::close) ::PostMessageW(window, WM_CLOSE, 0, 0);
  if (change == Change::minimise) ::ShowWindow(window, SW_MINIMIZE);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "close") == 0) change = Change::close;
  if (argc > 1 && std::strcmp(argv[1], "minimise") == 0) change = Change::minimise;
  ::EnumWindows(visit, 0);
  return 0;
}
