#include <string>

#include "app/look/screens.h"
#include "app/one_time/flows.h"

namespace kolibrant::app {
namespace {

std::string monitorName(std::size_t index) {
  return index == 0 ? "Scherm 1 (hoofdscherm)" : "Scherm " + std::to_string(index + 1);
}

}  // namespace

void followMonitors(Ui& ui, const std::shared_ptr<viewer>& remote) {
  UiState& s = ui.state;
  if (s.activeViewer != remote || !remote) return;
  const std::size_t count = remote->monitors().size();
  const int chosen = static_cast<int>(remote->chosenMonitor());
  if (count != s.monitorCount) {
    ui.controls.clearItems(idMonitor);
    for (std::size_t i = 0; i < count; ++i) ui.controls.addItem(idMonitor, monitorName(i));
    s.monitorCount = count;
    if (count > 0) ui.controls.select(idMonitor, chosen);
    layout(ui);
  } else if (count > 0 && ui.controls.selection(idMonitor) != chosen) {
    ui.controls.select(idMonitor, chosen);
  }
}

void chooseMonitor(Ui& ui) {
  const UiState& s = ui.state;
  const int row = ui.controls.selection(idMonitor);
  if (!s.activeViewer || row < 0) return;
  // What was pressed belongs to the monitor left: let go of it there, before the change.
  releaseHeld(ui);
  s.activeViewer->chooseMonitor(static_cast<std::size_t>(row));
  // A frame request held over the still screen of the monitor left would keep the chosen
  // one from showing until the hold is up.
  const Context ctx = s.connectCtx ? s.connectCtx->ctx : Context::background();
  ui.tasks.spawn([remote = s.activeViewer, ctx] { (void)remote->wake(ctx); });
}

}  // namespace kolibrant::app
