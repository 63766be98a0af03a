// A stand-in for "the other program" on the shared pc in the end-to-end runs: a bright
// green window that writes every left click and every typed character it receives to a
// file, one line each ("click X Y" in client pixels, "char U+XXXX", "key enter" ...).
//   input_recorder.exe <file> <left> <top> <width> <height>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

FILE* record = nullptr;

void write(const char* format, unsigned a, unsigned b = 0) {
  std::fprintf(record, format, a, b);
  std::fflush(record);
}

LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_LBUTTONUP: write("click %u %u\n", LOWORD(l), HIWORD(l)); return 0;
    case WM_CHAR:
      if (w == '\r') write("key enter\n", 0);
      else if (w == '\b') write("key backspace\n", 0);
      else write("char U+%04X\n", static_cast<unsigned>(w));
      return 0;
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
  if (argc != 6) return 2;
  record = std::fopen(argv[1], "w");
  if (record == nullptr) return 2;
  write("ready\n", 0);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KolibrantInputRecorder";
  windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  ::RegisterClassW(&windowClass);
  HWND window = ::CreateWindowExW(0, L"KolibrantInputRecorder", L"Input recorder", WS_POPUP | WS_VISIBLE,
                                  std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 3;
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  std::fclose(record);
  return 0;
}
