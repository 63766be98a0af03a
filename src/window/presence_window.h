#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/ports.h"
#include "picture/monitors.h"
#include "picture/own_layer.h"
#include "winapi/handles.h"
#include "window/theme.h"

// The presence frame: a thin red frame along the edges of the monitor the helper sees (the
// primary screen unless the helper chose another) and a small bar at its top centre, shown while a helper is on this pc. Topmost, never activated, not
// in the taskbar or Alt+Tab; the frame lets every click through, the bar takes only its
// own (dragging along the top edge, its "Stoppen"). The windows belong to the UI thread
// and go with the process. UI thread only.
namespace kolibrant::window {

class PresenceBarSource;

class PresenceWindow {
 public:
  // `onStop` runs when "Stoppen" is clicked. `theme` and `icon` outlive this object. The
  // bar and the ring are left out of screen captures where Windows can; elsewhere their
  // places go into `ownLayer` as they show, move and hide, so that a session host keeps
  // them out of what it sends.
  PresenceWindow(HINSTANCE instance, const Theme& theme, HICON icon, std::shared_ptr<OwnLayer> ownLayer,
                 std::function<void()> onStop);
  ~PresenceWindow();
  PresenceWindow(const PresenceWindow&) = delete;
  PresenceWindow& operator=(const PresenceWindow&) = delete;

  // Shows, changes or takes away the frame and the bar.
  void show(const app::Presence& now);
  // A ring where a helper points (fractions 0..1 of `monitor`, in virtual-screen pixels;
  // none for the primary), fading out over two seconds; a new point moves it.
  // Click-through like the frame.
  void ring(double x, double y, const std::optional<MonitorArea>& monitor);
  // Places the frame and the bar anew after the screens changed (WM_DISPLAYCHANGE).
  void displayChanged();

  [[nodiscard]] HWND bar() const { return bar_; }
  // What a screen reader hears of the bar: its text, the time left and "Stoppen", in bar
  // client pixels.
  [[nodiscard]] std::vector<app::AccessibleItem> accessibleItems() const;
  [[nodiscard]] HWND stopButton() const { return stop_; }

 private:
  static LRESULT CALLBACK barProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK ringProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  void paintRing();
  void fadeRing();
  LRESULT barMessage(UINT message, WPARAM w, LPARAM l);
  void create();
  void place();
  void paintBar();
  void drag(int screenX);
  void colourFrame(app::Colour colour);
  std::shared_ptr<PresenceBarSource> source();
  // Notes where `window` (`hwnd`) is now, or that it is hidden, unless captures leave it out.
  void noteOwn(OwnWindow which, HWND hwnd);
  // The monitor the frame lies around, in virtual-screen pixels.
  [[nodiscard]] RECT area() const;

  HINSTANCE instance_;
  const Theme& theme_;
  HICON icon_;
  std::shared_ptr<OwnLayer> ownLayer_;
  std::array<bool, ownWindows> leftOut_{};  // captures leave the window out by themselves
  std::function<void()> onStop_;
  std::array<HWND, 4> edges_{};
  HWND bar_ = nullptr;
  HWND stop_ = nullptr;
  HWND ring_ = nullptr;
  win::Brush frameBrush_;  // the edges' class brush while this window shows them
  app::Colour frameColour_ = 0;
  ULONGLONG ringShown_ = 0;  // GetTickCount64 when the ring last appeared
  app::Presence shown_;
  int barLeft_ = -1;     // pixels; -1 until placed, then where the person dragged it
  int dragOffset_ = -1;  // pixels from the bar's left edge to the cursor while dragging
  std::shared_ptr<PresenceBarSource> accessible_;
};

}  // namespace kolibrant::window
