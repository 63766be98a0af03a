#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "winapi/handles.h"

namespace kolibrant::wintest {

using namespace std::chrono_literals;

// Runs this thread's messages until `done` holds or `limit` has passed; says whether it held.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s);

// One mouse message that reached a test window, at client coordinates.
struct MouseMessage {
  UINT message;
  POINT at;
  int wheel;  // WM_MOUSEWHEEL's delta, else 0
  WPARAM keys = 0;  // the buttons and keys held, as the message says (MK_LBUTTON...)
};

// A topmost window without frame at a fixed place of the screen, filled with one colour,
// holding an optional focused edit control and recording the mouse messages it gets.
// Destroyed with this object, on the thread that made it.
class TestWindow {
 public:
  struct Options {
    RECT place;
    COLORREF colour = RGB(255, 255, 255);
    bool withEdit = false;
    // Records WM_MOUSEMOVE too; off where a test counts clicks, since placing the cursor
    // may move it over the window.
    bool recordMoves = false;
  };
  explicit TestWindow(const Options& options);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  [[nodiscard]] HWND handle() const { return window_; }
  [[nodiscard]] HWND edit() const { return edit_; }
  // Brings the window to the front and gives the edit control (or the window) the
  // keyboard focus; true when both took effect within the time limit.
  bool activate();
  [[nodiscard]] std::wstring editText() const;
  [[nodiscard]] std::vector<MouseMessage> mouseMessages() const { return mouse_; }
  void clearMouseMessages() { mouse_.clear(); }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);

  win::Unique<win::GdiObjectTraits<HBRUSH>> brush_;
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
  std::vector<MouseMessage> mouse_;
  bool recordMoves_ = false;
};

}  // namespace kolibrant::wintest
