// Tells the end-to-end runs how Windows sees the program's main windows, which the X side
// cannot show without a window manager: one line per main window, "minimised" or "shown".

#include <windows.h>

#include <cstdio>

namespace {

BOOL CALLBACK report(HWND window, LPARAM) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  if (::lstrcmpW(name, L"Kolibrant.Main.02") == 0) std::printf("%s\n", ::IsIconic(window) ? "minimised" : "shown");
  return TRUE;
}

}  // namespace

int main() {
  ::EnumWindows(report, 0);
  return 0;
}
