/*
 * Gives tests a real window and a way to run its messages. The constructor hands `this` to
 * CreateWindowExW, the window procedure stores it in the window's user data, and later messages
 * find the object there and append to its mouse record. Queued input arrives only while the
 * creating thread pumps, so a test has to call pumpUntil between causing input and reading the
 * record.
 */
#include "test_window.h"

#include <algorithm>

namespace kolibrant::wintest {
namespace {

constexpr wchar_t className[] = L"Kolibrant.TestWindow";

// The local static registers the class on the first call only, as a second registration under the
// same name would fail. The result is not reported; a failure shows up as a null window handle in
// the constructor.
void registerClassOnce(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    return ::RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

// Empties the queue before each check, so `done` sees the effect of the messages that were
// waiting. It is checked before the deadline, thus at least once even with a limit of zero. Waits
// are capped at 20 ms because `done` may depend on something that sends this thread no message.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    // Wakes early for any new message; never waits past the limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left.count(), 20)),
                                QS_ALLINPUT);
  }
}

TestWindow::TestWindow(const Options& options)
    : brush_(::CreateSolidBrush(options.colour)), recordMoves_(options.recordMoves) {
  registerClassOnce(&TestWindow::procedure);
  const RECT& r = options.place;
  // Messages reach the procedure during this call, before window_ is assigned. That is why the
  // procedure uses its own window argument, and why brush_ must already exist.
  window_ = ::CreateWindowExW(WS_EX_TOPMOST, className, L"Kolibrant test", WS_POPUP | WS_VISIBLE, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) return;
  // The edit leaves a 10-pixel margin on each side, so in a window 400 wide it is 380 wide and the
  // fill colour stays visible around it.
  if (options.withEdit) {
    edit_ = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
                              10, 10, r.right - r.left - 20, r.bottom - r.top - 20, window_, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
  }
  ::UpdateWindow(window_);
}

// Destroying the window takes its edit child along. The condition below never holds, so the pump
// runs for the full 50 ms.
TestWindow::~TestWindow() {
  if (window_ != nullptr) ::DestroyWindow(window_);
  // Let the destruction reach the screen before the next test looks at it.
  pumpUntil([] { return false; }, 50ms);
}

bool TestWindow::activate() {
  HWND focus = edit_ != nullptr ? edit_ : window_;
  ::SetForegroundWindow(window_);
  ::SetFocus(focus);
  return pumpUntil([&] { return ::GetForegroundWindow() == window_ && ::GetFocus() == focus; });
}

std::wstring TestWindow::editText() const {
  // One extra place for the NUL that GetWindowTextW writes; the resize to the returned count drops
  // it again, leaving an empty string for an empty edit.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit_)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(edit_, text.data(), static_cast<int>(text.size()))));
  return text;
}

LRESULT CALLBACK TestWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TestWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages sent before WM_NCCREATE find no object yet and get the default handling.
  if (self == nullptr) return ::DefWindowProcW(window, message, w, l);
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client;
      ::GetClientRect(window, &client);
      ::FillRect(reinterpret_cast<HDC>(w), &client, self->brush_.get());
      // Nonzero tells Windows that the background is done.
      return 1;
    }
    case WM_MOUSEMOVE:
      if (!self->recordMoves_) return 0;
      [[fallthrough]];
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      // The casts to short keep the sign: a captured mouse left of the client area can give
      // 0xFFFF, which means -1 and not 65535.
      self->mouse_.push_back({message, {static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))}, 0, w});
      return 0;
    case WM_MOUSEWHEEL: {
      POINT at{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
      ::ScreenToClient(window, &at);  // wheel messages carry screen coordinates
      self->mouse_.push_back({message, at, GET_WHEEL_DELTA_WPARAM(w), GET_KEYSTATE_WPARAM(w)});
      return 0;
    }
    default:
      return ::DefWindowProcW(window, message, w, l);
  }
}

}  // namespace kolibrant::wintest
