#include "window/window_port.h"

#include "winapi/text.h"

namespace kolibrant::window {

void WindowPort::setTitle(std::string_view title) { ::SetWindowTextW(window_, win::pstr(title).c_str()); }

void WindowPort::announce(app::Announcement what, std::size_t item) {
  const DWORD event = what == app::Announcement::alert ? EVENT_SYSTEM_ALERT : EVENT_OBJECT_NAMECHANGE;
  ::NotifyWinEvent(event, window_, OBJID_CLIENT, static_cast<LONG>(item + 1));
}

void WindowPort::restoreAndFront() {
  // A minimised or maximised window returns to its normal size and place.
  ::ShowWindow(window_, SW_RESTORE);
  ::SetForegroundWindow(window_);
}

}  // namespace kolibrant::window
