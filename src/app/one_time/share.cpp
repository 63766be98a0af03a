#include "app/look/screens.h"
#include "app/one_time/flows.h"
#include "app/presence/presence.h"
#include "app/remembered/remembered.h"
#include "base/text.h"

namespace kolibrant::app {
namespace {

// Whether the host behind `cell` is the one this pc shares now. A cell that is still
// empty (a callback that ran before `newHost` returned) or holds an older host is not.
// Compared by owner, without locking: the UI thread never briefly owns a host this way.
bool current(const Ui& ui, const std::shared_ptr<HostCell>& cell) {
  const auto& shared = ui.state.activeHost;
  return shared && !cell->shared.owner_before(shared) && !shared.owner_before(cell->shared);
}

}  // namespace

bool approveRequest(const std::shared_ptr<UiQueue>& queue, Ui* ui, const std::shared_ptr<HostCell>& cell,
                    const Context& ctx, const std::string& peer) {
  auto asked = std::make_shared<question>(question{peer, std::make_shared<AnswerSlot>(), ctx});
  queue->put([ui, cell, asked] {
    if (!current(*ui, cell) || asked->ctx.done()) return;
    ui->state.pendingQuestion = asked;
    ui->window.flash();
    layout(*ui);
  });
  const bool admit = asked->response->wait(ctx);
  // Queued after the showing, so the withdrawal never overtakes it.
  queue->put([ui, asked] {
    if (ui->state.pendingQuestion != asked) return;
    ui->state.pendingQuestion = nullptr;
    layout(*ui);
  });
  return admit;
}

void beginShare(Ui& ui) {
  if (!guardOutgoing(ui)) return;
  const std::string address(trimSpace(ui.controls.text(idAddress)));
  if (address.empty()) {
    ui.state.statusLine =
        "Vul het IPv4-adres van je netwerk of VPN in, bijvoorbeeld het adres uit de Windows-netwerkinstellingen.";
    ui.repaint();
    return;
  }
  const bool control = ui.controls.selection(idMode) == 1;
  auto cell = std::make_shared<HostCell>();
  auto queue = ui.queue;
  Ui* self = &ui;
  approval ask = [queue, self, cell](const Context& ctx, const std::string& peer) {
    return approveRequest(queue, self, cell, ctx, peer);
  };
  // May run on any thread, the UI thread included (a stop from `toHome`).
  auto ended = [queue, self, cell] {
    queue->put([self, cell] {
      if (current(*self, cell)) toHome(*self, "De gedeelde sessie is beëindigd.");
    });
  };
  auto made = newHost(address, control, std::move(ask), ui.local.capture, ui.local.input, std::move(ended),
                      ui.timings.host);
  if (!made) {
    ui.state.statusLine = friendly(made.error());
    ui.repaint();
    return;
  }
  if (ui.local.point) (*made)->offerPointing(ui.local.point);  // before any helper can join
  // The person at this pc sees the helper from its first frame, and the history keeps a
  // session that ends before the next tick.
  (*made)->onJoined([queue, self, cell] {
    queue->put([self, cell] {
      if (!current(*self, cell)) return;
      shareTick(*self);
      const auto& shared = self->state.activeHost;
      notePresence(*self, HelperOnThisPc{shared, shared->peer(), false, 0});
    });
  });
  if (ui.local.monitors) (*made)->offerMonitors(ui.local.monitors);
  if (ui.local.ownLayer) (*made)->keepOwnLayer(ui.local.ownLayer);
  if (ui.local.mousePointer) (*made)->sharePointer(ui.local.mousePointer);
  cell->shared = *made;
  ui.state.activeHost = std::move(*made);
  ui.state.screen = screenShare;
  ui.state.statusLine = "Wachten op een helper…";
  ui.controls.setText(idShowCode, ui.state.activeHost->invite().String());
  layout(ui);
}

void answerQuestion(Ui& ui, bool allow) {
  auto asked = std::move(ui.state.pendingQuestion);
  ui.state.pendingQuestion = nullptr;
  const bool answer = allow && !asked->ctx.done();
  ui.state.statusLine = answer ? "Verbinding bevestigen…" : "Verzoek geweigerd. Wachten op een helper…";
  asked->response->put(answer);
  layout(ui);
}

void shareTick(Ui& ui) {
  UiState& s = ui.state;
  if (s.screen != screenShare || !s.activeHost) return;
  const std::string peer = s.activeHost->peer();  // under the host's own lock
  if (!s.connected && !peer.empty()) {
    s.connected = true;
    s.statusLine = "Verbonden met " + peer;
    ui.controls.setText(idShowCode, "");
    layout(ui);
  }
  ui.repaint();  // the countdown
}

}  // namespace kolibrant::app
