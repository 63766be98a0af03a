// A stand-in for "the other program" on the shared pc in the end-to-end runs: a bright
// green window that writes every left click and every typed character it receives to a
// file, one line each ("click X Y" in client pixels, "char U+XXXX", "key enter" ...).
// With "all" it also writes every mouse and key message and, from a second process's view,
// which keys and buttons Windows holds down whenever that changes:
//   "move X Y [L][R][M]", "down left X Y", "up middle X Y", "double left X Y", "wheel D",
//   "keydown VK [ext]", "keyup VK [ext]", "held none" or "held 11 A0 ..." (virtual keys,
//   hexadecimal). Each such line ends with " @" and the microseconds of the system's
//   performance counter, which every process of the pc shares.
//   input_recorder.exe <file> <left> <top> <width> <height> [all]

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "microseconds.h"

namespace {

FILE* record = nullptr;
bool everything = false;
POINT lastMove{-1, -1};
std::string lastHeld = "?";  // so that the first look is written

void write(const char* format, unsigned a, unsigned b = 0) {
  std::fprintf(record, format, a, b);
  std::fflush(record);
}

void line(const std::string& text) {
  std::fprintf(record, "%s @%lld\n", text.c_str(), microsecondsNow());
  std::fflush(record);
}

std::string charLine(unsigned unit) {
  char text[16];
  std::snprintf(text, sizeof text, "char U+%04X", unit);
  return text;
}

std::string at(LPARAM l) {
  return std::to_string(static_cast<short>(LOWORD(l))) + " " + std::to_string(static_cast<short>(HIWORD(l)));
}

// The generic Shift, Ctrl and Alt stand for their sides, and the buttons are named apart.
void writeHeld() {
  std::string held;
  char hex[8];
  for (int vk = 1; vk < 255; ++vk) {
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) continue;
    if ((::GetAsyncKeyState(vk) & 0x8000) == 0) continue;
    std::snprintf(hex, sizeof hex, " %02X", vk);
    held += hex;
  }
  if (held == lastHeld) return;
  lastHeld = held;
  line(held.empty() ? "held none" : "held" + held);
}

bool recordAll(UINT message, WPARAM w, LPARAM l) {
  static const char* const buttonNames[] = {"left", "right", "middle"};
  auto button = [&](const char* what, int which) { line(std::string(what) + " " + buttonNames[which] + " " + at(l)); };
  switch (message) {
    case WM_MOUSEMOVE: {
      POINT p{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
      if (p.x == lastMove.x && p.y == lastMove.y) return true;
      lastMove = p;
      std::string flags;
      if (w & MK_LBUTTON) flags += " L";
      if (w & MK_RBUTTON) flags += " R";
      if (w & MK_MBUTTON) flags += " M";
      line("move " + at(l) + flags);
      return true;
    }
    case WM_LBUTTONDOWN: button("down", 0); return true;
    case WM_RBUTTONDOWN: button("down", 1); return true;
    case WM_MBUTTONDOWN: button("down", 2); return true;
    case WM_LBUTTONUP: button("up", 0); return false;  // the click line follows as always
    case WM_RBUTTONUP: button("up", 1); return true;
    case WM_MBUTTONUP: button("up", 2); return true;
    case WM_LBUTTONDBLCLK: button("double", 0); return true;
    case WM_MOUSEWHEEL: line("wheel " + std::to_string(GET_WHEEL_DELTA_WPARAM(w))); return true;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      char text[32];
      const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
      std::snprintf(text, sizeof text, "%s %02X%s", down ? "keydown" : "keyup", static_cast<unsigned>(w),
                    (l & (1 << 24)) ? " ext" : "");
      line(text);
      return false;  // translated and handled as always
    }
    default: return false;
  }
}

LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (everything && recordAll(message, w, l)) return 0;
  switch (message) {
    case WM_LBUTTONUP: write("click %u %u\n", LOWORD(l), HIWORD(l)); return 0;
    case WM_CHAR:
      if (w == '\r') write("key enter\n", 0);
      else if (w == '\b') write("key backspace\n", 0);
      else if (everything) line(charLine(static_cast<unsigned>(w)));
      else write("char U+%04X\n", static_cast<unsigned>(w));
      return 0;
    case WM_TIMER: writeHeld(); return 0;
    // The keys that Windows keeps for menus and the system still reach the log, and neither
    // a menu nor Alt+F4 takes the recorder away.
    case WM_SYSCOMMAND:
      if (everything && ((w & 0xFFF0) == SC_KEYMENU || (w & 0xFFF0) == SC_CLOSE)) return 0;
      return ::DefWindowProcW(hwnd, message, w, l);
    case WM_ERASEBKGND: {
      RECT area;
      ::GetClientRect(hwnd, &area);
      HBRUSH green = ::CreateSolidBrush(RGB(0x00, 0xC8, 0x53));
      ::FillRect(reinterpret_cast<HDC>(w), &area, green);
      ::DeleteObject(green);
      return 1;
    }
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    default: return ::DefWindowProcW(hwnd, message, w, l);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && !(argc == 7 && std::strcmp(argv[6], "all") == 0)) return 2;
  everything = argc == 7;
  record = std::fopen(argv[1], "w");
  if (record == nullptr) return 2;
  write("ready\n", 0);
  WNDCLASSW windowClass{};
  // A double click comes as its own message only to a class that asks for it.
  windowClass.style = everything ? CS_DBLCLKS : 0;
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KolibrantInputRecorder";
  windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  ::RegisterClassW(&windowClass);
  HWND window = ::CreateWindowExW(0, L"KolibrantInputRecorder", L"Input recorder", WS_POPUP | WS_VISIBLE,
                                  std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 3;
  if (everything) ::SetTimer(window, 1, 20, nullptr);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  std::fclose(record);
  return 0;
}
