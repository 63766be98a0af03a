/*
 * Turns the application's requests into Win32 calls on the main window. Full screen is the one
 * request with a memory: entering fills windowed_ and leaving empties it, so asking twice for the
 * same state does nothing.
 */
#include "window/window_port.h"

#include "winapi/handles.h"
#include "winapi/text.h"

namespace kolibrant::window {

void WindowPort::setTitle(std::string_view title) { ::SetWindowTextW(window_, win::pstr(title).c_str()); }

// Item 0 goes out as child 1, because child id 0 (CHILDID_SELF) stands for the whole object.
void WindowPort::announce(app::Announcement what, std::size_t item) {
  const DWORD event = what == app::Announcement::alert ? EVENT_SYSTEM_ALERT : EVENT_OBJECT_NAMECHANGE;
  ::NotifyWinEvent(event, window_, OBJID_CLIENT, static_cast<LONG>(item + 1));
}

void WindowPort::restoreAndFront() {
  // A minimised or maximised window returns to its normal size and place.
  ::ShowWindow(window_, SW_RESTORE);
  ::SetForegroundWindow(window_);
}

void WindowPort::fullScreen(bool on) {
  HWND window = window_.load();
  if (on && !windowed_) {
    Windowed before;
    // GetWindowPlacement needs the length filled in beforehand.
    before.place.length = sizeof before.place;
    ::GetWindowPlacement(window, &before.place);
    before.style = ::GetWindowLongPtrW(window, GWL_STYLE);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // Nothing has been changed yet, so giving up here leaves the frame intact and windowed_ empty.
    if (::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor) == 0) return;
    windowed_ = before;
    ::SetWindowLongPtrW(window, GWL_STYLE, (before.style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
    // rcMonitor is the whole monitor, taskbar included, unlike rcWork.
    const RECT& r = monitor.rcMonitor;
    ::SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  } else if (!on && windowed_) {
    // The style returns before the placement. The last SetWindowPos moves nothing; its
    // SWP_FRAMECHANGED makes the system recompute the frame for the restored style.
    const Windowed before = *windowed_;
    windowed_.reset();
    ::SetWindowLongPtrW(window, GWL_STYLE, before.style);
    ::SetWindowPlacement(window, &before.place);
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
}

std::optional<std::size_t> WindowPort::menu(const std::vector<app::MenuItem>& items, app::point at) {
  HWND window = window_.load();
  win::Menu popup(::CreatePopupMenu());
  if (!popup) return std::nullopt;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Command ids start at 1, since TrackPopupMenu returns 0 when nothing is chosen: the third
    // entry has id 3 and comes back as index 2.
    const UINT flags = MF_STRING | (items[i].enabled ? 0 : MF_GRAYED);
    ::AppendMenuW(popup.get(), flags, i + 1, win::pstr(items[i].text).c_str());
  }
  POINT corner{at.X, at.Y};
  ::ClientToScreen(window, &corner);
  const BOOL chosen = ::TrackPopupMenu(popup.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_BOTTOMALIGN,
                                       corner.x, corner.y, 0, window, nullptr);
  if (chosen <= 0) return std::nullopt;
  return static_cast<std::size_t>(chosen - 1);
}

}  // namespace kolibrant::window
