#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "trust/vault.h"

// The main window: class, creation, message loop and window procedure around the
// application. Windows only; the declaration needs no Windows header.
namespace kolibrant::window {

struct WindowStart {
  std::shared_ptr<vault> deviceVault;
  int dpi = 96;
  std::vector<std::string> localAddresses;
  bool minimised = false;  // started by Windows at logon
};

// Creates the window and its controls, shows it and runs the message loop until the window
// is closed. An error when a window step failed or a fatal error ended the loop.
Status runMainWindow(WindowStart start);

}  // namespace kolibrant::window
