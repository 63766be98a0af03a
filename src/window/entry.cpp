// The program's entry: one instance per device file, the device data, the screen density
// and the local addresses, then the main window. Every start-up failure and every fatal
// error of the UI thread ends in one dialog and exit code 1.

#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <string>

#include "platform/address_table.h"
#include "platform/instance_windows.h"
#include "platform/storage_windows.h"
#include "net/address.h"
#include "window/main_window.h"
#include "winapi/handles.h"
#include "winapi/text.h"

namespace kolibrant::window {
namespace {

void showStartupError(const std::string& message) {
  ::MessageBoxW(nullptr, win::pstr(message).c_str(), L"Kolibrant \u2013 opstartfout", MB_ICONERROR);
}

// Windows starts the program with "--autostart" first when the user logs on.
bool startedAtLogon() {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr) return false;
  const bool autostart = count > 1 && std::wstring_view(arguments[1]) == L"--autostart";
  ::LocalFree(arguments);
  return autostart;
}

// Pixels per logical inch of the screen; an implausible answer counts as 96.
int screenDpi() {
  win::WindowDc screen(nullptr, ::GetDC(nullptr));
  const int dpi = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
  return dpi < 72 ? 96 : dpi;
}

Status run() {
  auto mark = oneInstance();
  if (!mark) return fail(mark.error());
  if (mark->anotherRunning) return fail("Kolibrant draait al. Open het bestaande venster via de taakbalk.");
  auto deviceVault = openDeviceVault();
  if (!deviceVault) return fail(deviceVault.error());

  // This thread is the UI thread from here on; it is an operating-system thread already.
  ::SetProcessDPIAware();
  WindowStart start{.deviceVault = *deviceVault, .dpi = screenDpi(), .localAddresses = addresses()};
  if (start.localAddresses.empty()) start.localAddresses = windowsIPv4Addresses();
  start.minimised = startedAtLogon();
  // The theme goes inside; the mutex handle last, with `mark`.
  return runMainWindow(std::move(start));
}

}  // namespace
}  // namespace kolibrant::window

int main() {
  try {
    if (auto status = kolibrant::window::run(); !status) {
      kolibrant::window::showStartupError(status.error().text());
      return 1;
    }
  } catch (const std::exception& fatal) {
    kolibrant::window::showStartupError(fatal.what());
    return 1;
  }
  return 0;
}
