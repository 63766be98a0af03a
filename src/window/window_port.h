#pragma once

#include <windows.h>

#include <atomic>

#include "app/ports.h"

namespace kolibrant::window {

// The custom message that asks the UI thread to run one queued closure.
inline constexpr UINT msgRun = WM_APP + 65;

// The application's view of the main window.
class WindowPort final : public app::Window {
 public:
  explicit WindowPort(HWND window) : window_(window) {}

  void invalidate() override { ::InvalidateRect(window_, nullptr, FALSE); }
  void setTitle(std::string_view title) override;
  void restoreAndFront() override;
  void flash() override { ::FlashWindow(window_, TRUE); }
  // Any thread; never blocks.
  void wake() override { ::PostMessageW(window_.load(), msgRun, 0, 0); }

 private:
  std::atomic<HWND> window_;
};

}  // namespace kolibrant::window
