#include "window/window_port.h"

#include "winapi/text.h"

namespace kolibrant::window {

void WindowPort::setTitle(std::string_view title) { ::SetWindowTextW(window_, win::pstr(title).c_str()); }

void WindowPort::restoreAndFront() {
  // A minimised or maximised window returns to its normal size and place.
  ::ShowWindow(window_, SW_RESTORE);
  ::SetForegroundWindow(window_);
}

}  // namespace kolibrant::window
