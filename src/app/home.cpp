#include "app/flows.h"
#include "app/screens.h"

namespace kolibrant::app {

void toHome(Ui& ui, const std::string& text) {
  UiState& s = ui.state;
  if (s.cancelConnect) {
    // Ends the frame loop and the input sender, and makes a running attempt stale.
    s.connectCtx->ctx.cancel();
    s.cancelConnect = false;
  }
  auto sharedHost = std::move(s.activeHost);
  auto remote = std::move(s.activeViewer);
  s.activeHost = nullptr;
  s.activeViewer = nullptr;
  s.screen = screenHome;
  s.lastFrame = nullptr;
  s.connected = false;
  s.pendingQuestion = nullptr;  // its requester ends when the host's stop ends its context
  s.statusLine = text;
  ui.controls.setText(idShowCode, "");
  ui.controls.setText(idText, "");
  // Its end-of-session closure still comes, and finds the host no longer current.
  if (sharedHost) sharedHost->stop();
  if (remote) ui.tasks.spawn([remote] { remote->leave(); });
  layout(ui);
}

}  // namespace kolibrant::app
