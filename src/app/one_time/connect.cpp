#include "app/look/screens.h"
#include "app/one_time/flows.h"
#include "app/remembered/remembered.h"
#include "base/text.h"
#include "net/credentials.h"
#include "picture/own_layer.h"

namespace kolibrant::app {
namespace {

// Said once, with the state of the session, where the other pc keeps its own frame out of
// the picture.
constexpr std::string_view presenceNote = "  •  De ander ziet een rode rand";

// A joined viewer on its way to the UI thread. Should the closure that carries it be
// dropped unrun (the window went away before it could run), it still leaves the other
// pc, as `connected` does with a viewer it has no use for.
class ViewerInTransit {
 public:
  ViewerInTransit(Tasks tasks, std::shared_ptr<viewer> remote) : tasks_(std::move(tasks)), remote_(std::move(remote)) {}
  ~ViewerInTransit() {
    if (remote_) leaveInBackground(tasks_, std::move(remote_));
  }
  ViewerInTransit(const ViewerInTransit&) = delete;
  ViewerInTransit& operator=(const ViewerInTransit&) = delete;

  // The viewer, which the caller now owns; empty after the first call.
  std::shared_ptr<viewer> claim() { return std::move(remote_); }

 private:
  const Tasks tasks_;
  std::shared_ptr<viewer> remote_;
};

// The result of a connect task, on the UI thread.
void connected(Ui& ui, const std::shared_ptr<ConnectAttempt>& attempt, Result<std::shared_ptr<viewer>> result) {
  UiState& s = ui.state;
  if (s.connectCtx != attempt || attempt->ctx.done()) {
    // Stopped, or a newer connection began: only the newest result counts.
    if (result) leaveInBackground(ui.tasks, std::move(*result));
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
  // The helper's picture leaves out the frame the person there is shown: it is told once.
  if (s.activeViewer->offered(presenceOffer)) s.statusLine += std::string(presenceNote);
  s.inputQueue = std::make_shared<InputQueue>(directControl(s) ? directQueueRoom : plainQueueRoom);
  beginViewMode(ui);  // lays the screen out
  runViewer(ui, attempt->ctx, s.activeViewer, s.inputQueue);
}

}  // namespace

void beginConnect(Ui& ui) {
  if (!guardOutgoing(ui)) return;
  const std::string raw = ui.controls.text(idCode);
  const std::string_view code = trimSpace(raw);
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
  ui.state.viewedPc = invite->Address;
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
  ui.tasks.spawn(
      [queue = ui.queue, tasks = ui.tasks, self, attempt, connect = std::move(connect)] {
        auto result = connect(attempt->ctx);
        Error error = result ? Error() : result.error();
        auto transit = std::make_shared<ViewerInTransit>(tasks, result ? std::move(*result) : nullptr);
        queue->put([self, attempt, transit, error = std::move(error)] {
          auto joined = transit->claim();
          connected(*self, attempt, joined ? Result<std::shared_ptr<viewer>>(std::move(joined)) : fail(error));
        });
      },
      [queue = ui.queue, self, attempt](const Error& error) {
        queue->put([self, attempt, error] { connected(*self, attempt, fail(error)); });
      });
}

}  // namespace kolibrant::app
