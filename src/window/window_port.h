#pragma once

#include <windows.h>

#include <atomic>
#include <optional>
#include <vector>

#include "app/core/ports.h"
#include "window/presence_window.h"

namespace kolibrant::window {

// The custom message that asks the UI thread to run one queued closure.
inline constexpr UINT msgRun = WM_APP + 65;
// Shows a helper's pointing: WPARAM and LPARAM are X and Y in millionths of the screen.
inline constexpr UINT msgPoint = WM_APP + 66;

// The application's view of the main window.
class WindowPort final : public app::Window {
 public:
  // `presence` outlives the port.
  WindowPort(HWND window, PresenceWindow& presence) : window_(window), presence_(presence) {}

  void invalidate() override { ::InvalidateRect(window_, nullptr, FALSE); }
  void setTitle(std::string_view title) override;
  void restoreAndFront() override;
  void flash() override { ::FlashWindow(window_, TRUE); }
  // Full screen takes the frame away and covers the monitor the window is on; leaving it
  // gives back the style and the place the window had.
  void fullScreen(bool on) override;
  // A popup menu of the window, its bottom left corner at `at`; returns when it closes.
  std::optional<std::size_t> menu(const std::vector<app::MenuItem>& items, app::point at) override;
  void presence(const app::Presence& now) override { presence_.show(now); }
  // An event on the client area's accessible object; its child ids count from 1.
  void announce(app::Announcement what, std::size_t item) override;
  // Any thread; never blocks.
  void wake() override { ::PostMessageW(window_.load(), msgRun, 0, 0); }

 private:
  std::atomic<HWND> window_;
  PresenceWindow& presence_;
  struct Windowed {
    WINDOWPLACEMENT place{};
    LONG_PTR style = 0;
  };
  std::optional<Windowed> windowed_;  // while full screen: what leaving it restores
};

}  // namespace kolibrant::window
