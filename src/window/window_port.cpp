#include "window/window_port.h"

#include "winapi/text.h"

namespace kolibrant::window {

void WindowPort::setTitle(std::string_view title) { ::SetWindowTextW(window_, win::pstr(title).c_str()); }

void WindowPort::restoreAndFront() {
  if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
  ::SetForegroundWindow(window_);
}

}  // namespace kolibrant::window
