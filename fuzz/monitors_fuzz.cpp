// The monitor list in the offer of a host, as our viewer reads it.
#include "fuzz_input.h"
#include "net/wire_extensions.h"
#include "picture/monitors.h"

using namespace kolibrant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MonitorList monitors = parseMonitors(fuzz::text(data, size));
  if (monitors.size() > maxMonitors) fuzz::broken();
  for (const MonitorArea& m : monitors) {
    if (m.width < 1 || m.height < 1 || m.width > maxMonitorWidth || m.height > maxMonitorHeight ||
        m.x < -maxMonitorCoordinate || m.x > maxMonitorCoordinate || m.y < -maxMonitorCoordinate ||
        m.y > maxMonitorCoordinate) {
      fuzz::broken();
    }
  }
  // What a viewer read, a host writes the same, within one offer value.
  const std::string again = formatMonitors(monitors);
  if (again.size() > maxWireTokenValue || parseMonitors(again) != monitors) fuzz::broken();
  return 0;
}
