// Tells the end-to-end runs how Windows sees the program's main windows, which the X side
// cannot show without a window manager: one line per main window, "minimised" or "shown".
//   window_state.exe           report
//   window_state.exe close     ask every main window to close, as its close box would
//   window_state.exe minimise  minimise every main window, as its title bar's button would
//   window_state.exe rects     also the geometry, in physical pixels, one line each:
//                                dpi <logical pixels per inch>
//                                work <left> <top> <right> <bottom>   work area of its monitor
//                                window <left> <top> <right> <bottom> outer rectangle on the screen
//                                client <width> <height>
//                                control <id> <left> <top> <right> <bottom>   each visible child,
//                                  in client coordinates (a closed drop-down list: its field)
// Closing through WM_CLOSE lets the program end its sessions and services the way a user's
// click does; killing its process would not. Both report the state before the change.

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

enum class Change { none, close, minimise, rects } change = Change::none;

void print(const char* what, const RECT& r) {
  std::printf("%s %ld %ld %ld %ld\n", what, r.left, r.top, r.right, r.bottom);
}

BOOL CALLBACK visitChild(HWND control, LPARAM parent) {
  if (::GetParent(control) != reinterpret_cast<HWND>(parent) || !::IsWindowVisible(control)) return TRUE;
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, reinterpret_cast<HWND>(parent), reinterpret_cast<POINT*>(&r), 2);
  std::printf("control %d %ld %ld %ld %ld\n", ::GetDlgCtrlID(control), r.left, r.top, r.right, r.bottom);
  return TRUE;
}

void geometry(HWND window) {
  HDC screen = ::GetDC(nullptr);
  std::printf("dpi %d\n", ::GetDeviceCaps(screen, LOGPIXELSX));
  ::ReleaseDC(nullptr, screen);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  print("work", monitor.rcWork);
  RECT r{};
  ::GetWindowRect(window, &r);
  print("window", r);
  ::GetClientRect(window, &r);
  std::printf("client %ld %ld\n", r.right, r.bottom);
  ::EnumChildWindows(window, visitChild, reinterpret_cast<LPARAM>(window));
}

BOOL CALLBACK visit(HWND window, LPARAM) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  if (::lstrcmpW(name, L"Kolibrant.Main.02") != 0) return TRUE;
  std::printf("%s\n", ::IsIconic(window) ? "minimised" : "shown");
  if (change == Change::close) ::PostMessageW(window, WM_CLOSE, 0, 0);
  if (change == Change::minimise) ::ShowWindow(window, SW_MINIMIZE);
  if (change == Change::rects) geometry(window);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "close") == 0) change = Change::close;
  if (argc > 1 && std::strcmp(argv[1], "minimise") == 0) change = Change::minimise;
  if (argc > 1 && std::strcmp(argv[1], "rects") == 0) change = Change::rects;
  // Physical pixels, as the program itself sees them.
  ::SetProcessDPIAware();
  ::EnumWindows(visit, 0);
  return 0;
}
