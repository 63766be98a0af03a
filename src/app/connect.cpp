/*
 * Turns the text in the code box into a viewing session. The UI thread picks the kind of
 * connection and shows the waiting screen, a background task does the connecting, and its result
 * comes back through the UI queue to open the view screen or return home. The attempt held in
 * connectCtx ties these steps together: its identity and its context decide whether a result still
 * counts.
 */
#include "app/flows.h"
#include "app/remembered.h"
#include "app/screens.h"
#include "base/text.h"
#include "session/credentials.h"

namespace kolibrant::app {
namespace {

void leaveInBackground(Ui& ui, std::shared_ptr<viewer> remote) {
  ui.tasks.spawn([remote = std::move(remote)] { remote->leave(); });
}

// The result of a connect task, on the UI thread.
void connected(Ui& ui, const std::shared_ptr<ConnectAttempt>& attempt, Result<std::shared_ptr<viewer>> result) {
  UiState& s = ui.state;
  if (s.connectCtx != attempt || attempt->ctx.done()) {
    // Stopped, or a newer connection began: only the newest result counts.
    if (result) leaveInBackground(ui, std::move(*result));
    return;
  }
  if (!result) {
    toHome(ui, friendly(result.error()));
    return;
  }
  ui.controls.setText(idCode, "");
  s.activeViewer = std::move(*result);
  s.screen = screenView;
  s.statusLine = s.activeViewer->control() ? "Verbonden  •  Bediening toegestaan" : "Verbonden  •  Alleen meekijken";
  s.inputQueue = std::make_shared<InputQueue>(24);
  layout(ui);
  runViewer(ui, attempt->ctx, s.activeViewer, s.inputQueue);
}

}  // namespace

void beginConnect(Ui& ui) {
  if (!guardOutgoing(ui)) return;
  const std::string raw = ui.controls.text(idCode);
  const std::string_view code = trimSpace(raw);
  // The prefix is tested on the trimmed text, so " KLP1/x" is taken as a pair code too;
  // connectPair gets the text as typed.
  if (code.size() >= 5 && code.starts_with("KLP1/")) {
    connectPair(ui, raw);
    return;
  }
  auto invite = parseInvite(raw);
  if (!invite) {
    ui.state.statusLine = invite.error().text();
    ui.repaint();
    return;
  }
  const ViewerTimings timings = ui.timings.viewer;
  // The invite and the timings are copied into the closure, because it runs on a background task
  // after this function has returned.
  connectUsing(
      ui,
      [invite = *invite, timings](const Context& ctx) {
        return dial(ctx, invite.Address, invite.Fingerprint, invite.Secret, timings);
      },
      "Wachten tot de andere persoon je toelaat…");
}

void connectUsing(Ui& ui, connectFunction connect, const std::string& waitingText) {
  auto attempt = std::make_shared<ConnectAttempt>();
  ui.state.connectCtx = attempt;
  ui.state.cancelConnect = true;
  ui.state.screen = screenWait;
  ui.state.statusLine = waitingText;
  layout(ui);
  Ui* self = &ui;
  ui.tasks.spawn([queue = ui.queue, self, attempt, connect = std::move(connect)] {
    auto result = connect(attempt->ctx);
    // A second handle on the viewer: result moves into the closure, so when put refuses that
    // closure, joined is what leave can still be called on.
    auto joined = result ? *result : nullptr;
    // A viewer that can no longer reach the UI (the program is ending) still leaves.
    if (!queue->put([self, attempt, result = std::move(result)] { connected(*self, attempt, result); }) && joined) {
      joined->leave();
    }
  });
}

}  // namespace kolibrant::app
