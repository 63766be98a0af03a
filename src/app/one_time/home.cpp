#include "app/look/screens.h"
#include "app/one_time/flows.h"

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
  auto held = lastInput(s);
  s.activeHost = nullptr;
  s.activeViewer = nullptr;
  s.screen = screenHome;
  s.lastFrame = nullptr;
  s.remotePointer.reset();
  s.frameMonitor.reset();
  s.monitorCount = 0;
  ui.controls.clearItems(idMonitor);
  s.connected = false;
  endViewMode(ui);
  s.pictureKeyboard = false;
  s.heldButtons = 0;
  s.highSurrogate = 0;
  s.lastPointer.reset();
  s.pendingQuestion = nullptr;  // its requester ends when the host's stop ends its context
  s.statusLine = text;
  ui.controls.setText(idShowCode, "");
  ui.controls.setText(idText, "");
  // Its end-of-session closure still comes, and finds the host no longer current.
  if (sharedHost) sharedHost->stop();
  if (remote) leaveInBackground(ui.tasks, std::move(remote), std::move(held));
  layout(ui);
}

std::vector<event> lastInput(UiState& s) {
  std::vector<event> last;
  if (s.inputQueue) last = s.inputQueue->drain();
  for (event& e : s.pressed.releases()) last.push_back(std::move(e));
  s.pressed.clear();
  return last;
}

void leaveInBackground(const Tasks& tasks, std::shared_ptr<viewer> remote, std::vector<event> last) {
  // A leave that fails has nobody to tell: the other pc's own limit ends its session, and
  // our host lets go of what the helper held when it does.
  tasks.spawn([remote = std::move(remote), last = std::move(last)] {
    if (!last.empty() && remote->offered(handsOffer)) (void)remote->sendBatch(Context::background(), last);
    remote->leave();
  });
}

}  // namespace kolibrant::app
