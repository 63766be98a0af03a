#include <string>

#include "app/look/screens.h"
#include "app/one_time/flows.h"
#include "app/presence/presence.h"
#include "app/remembered/remembered.h"
#include "base/text.h"
#include "net/address.h"
#include "trust/vault.h"

namespace kolibrant::app {
namespace {

constexpr std::string_view busyText = "Deze pc is tijdelijk bezet.";

// Whether the service ended without the application closing it (its listener went
// away). The application closes a service only together with dropping it, so a closed
// service in `permanent` stopped on its own.
bool stoppedByItself(const permanentHost& service) { return service.closed(); }

// The screen's and the service's view of this pc's own screen: refused while a one-time
// session keeps it busy. The callbacks hold only shared values, since the service's
// threads may outlive the UI.
captureFunction guardedCapture(const Ui& ui) {
  return [busy = ui.sessionBusy, capture = ui.local.capture](const CaptureWish& wish) -> Result<Image> {
    if (*busy || !capture) return fail(std::string(busyText));
    return capture(wish);
  };
}

inputFunction guardedInput(const Ui& ui) {
  return [busy = ui.sessionBusy, input = ui.local.input](const event& e,
                                                          const std::optional<MonitorArea>& monitor) -> Status {
    if (*busy || !input) return fail(std::string(busyText));
    return input(e, monitor);
  };
}

void setTitleFor(Ui& ui, const std::string& status) {
  ui.window.setTitle(status.starts_with("Verbonden") ? "Kolibrant · " + status : "Kolibrant");
}

Status changeStartup(Ui& ui, bool enabled) {
  if (!ui.configureStartup) return {};
  return ui.configureStartup(enabled);
}

}  // namespace

Status startPermanent(Ui& ui) {
  UiState& s = ui.state;
  if (!s.deviceVault || s.permanent) return {};
  const deviceData data = s.deviceVault->snapshot();
  if (!data.Enabled) return {};
  Ui* self = &ui;
  approval ask = [queue = ui.queue, self](const Context& ctx, const std::string& text) {
    return askPermanent(queue, self, ctx, text);
  };
  availableFunction available = [busy = ui.sessionBusy] { return !*busy; };
  auto made = newPermanent(s.deviceVault, data.BindIP, ui.timings.permanentPort, std::move(ask), guardedCapture(ui),
                           guardedInput(ui), std::move(available), ui.timings.permanent, ui.local.point,
                           ui.local.monitors, ui.local.ownLayer, ui.local.mousePointer);
  if (!made) return fail(made.error());
  // Each session counts from its admission, even one that is over before the next tick.
  (*made)->onSession([queue = ui.queue, self](const std::shared_ptr<host>& session, const std::string& helper) {
    queue->put([self, session, helper] { notePresence(*self, HelperOnThisPc{session, helper, true, 0}); });
  });
  s.permanent = std::move(*made);
  return {};
}

bool askPermanent(const std::shared_ptr<UiQueue>& queue, Ui* ui, const Context& ctx, const std::string& text) {
  auto asked = std::make_shared<question>(question{text, std::make_shared<AnswerSlot>(), ctx});
  queue->put([ui, asked] {
    if (asked->ctx.done()) return;
    UiState& s = ui->state;
    s.screenBeforeAsk = s.screen;
    s.pendingQuestion = asked;
    s.screen = screenAskAccess;
    ui->window.restoreAndFront();
    layout(*ui);
  });
  const bool allow = asked->response->wait(ctx);
  // Queued after the showing, so the return never overtakes it.
  queue->put([ui, asked] {
    UiState& s = ui->state;
    if (s.pendingQuestion != asked) return;
    s.pendingQuestion = nullptr;
    s.screen = s.screenBeforeAsk;
    refreshRemembered(*ui);
    layout(*ui);
  });
  return allow;
}

std::string permanentStatus(const Ui& ui) {
  if (ui.state.permanent) return ui.state.permanent->status();
  return snapshotOf(ui).Enabled ? "Vaste toegang gestopt" : "";
}

void rememberedTick(Ui& ui) {
  UiState& s = ui.state;
  const auto now = Clock::now();
  // A service that stopped by itself is started again after the pause rather than left
  // stopped: permanent access serves an owner who may be away from the pc, and a network
  // that went away for a moment must not switch it off until somebody comes back.
  const bool stopped = s.permanent && stoppedByItself(*s.permanent);
  if ((!s.permanent || stopped) && now > s.nextPermanentTry && snapshotOf(ui).Enabled) {
    // At most one try per pause, so a service that cannot stay up is not restarted in a loop.
    s.nextPermanentTry = now + ui.timings.permanentRetry;
    s.permanent = nullptr;
    if (!startPermanent(ui) && s.screen == screenAccess) {
      s.statusLine = "Nog niet bereikbaar. Controleer netwerkadres en firewall.";
    }
  }
  const std::string text = permanentStatus(ui);
  if (text != s.lastPermanentStatus) {
    s.lastPermanentStatus = text;
    setTitleFor(ui, text);
    if (s.screen == screenHome) s.statusLine = text;
    refreshRemembered(ui);  // a pairing may have added a helper
    ui.repaint();
  }
  if (s.screen == screenAccess) ui.repaint();  // the service's line is read at paint time
}

void applyPermanent(Ui& ui) {
  UiState& s = ui.state;
  const bool enabled = ui.controls.checked(idKeepAvailable);
  const bool startup = ui.controls.checked(idAutostart);
  const std::string address(trimSpace(ui.controls.text(idAddress)));
  const deviceData old = snapshotOf(ui);
  if (enabled && !allowedIP(address)) {
    s.statusLine = "Kies een geldig lokaal IPv4-adres.";
    ui.repaint();
    return;
  }
  const bool startupChanged = startup != old.Startup;
  if (startupChanged) {
    if (auto switched = changeStartup(ui, startup); !switched) {
      s.statusLine = switched.error().text();
      ui.repaint();
      return;
    }
  }
  Status saved = s.deviceVault ? s.deviceVault->update([&](deviceData& d) -> Status {
    d.Enabled = enabled;
    d.Startup = startup;
    d.BindIP = address;
    return {};
  })
                               : Status(fail("Apparaatgegevens zijn niet geopend."));
  if (!saved) {
    // The entry at logon follows the stored choice, which did not change.
    if (startupChanged) (void)changeStartup(ui, old.Startup);
    s.statusLine = saved.error().text();
    ui.repaint();
    return;
  }
  if (auto running = std::move(s.permanent)) running->close();  // ends its session and voids its code
  s.permanent = nullptr;
  ui.controls.setText(idShowCode, "");
  auto started = startPermanent(ui);
  s.statusLine = started ? "Instellingen opgeslagen. Minimaliseer het venster om bereikbaar te blijven."
                         : "Opgeslagen, maar nog niet bereikbaar. " + friendly(started.error());
  layout(ui);
}

bool guardOutgoing(Ui& ui) {
  if (!ui.state.permanent || !ui.state.permanent->active()) return true;
  ui.state.statusLine = "Stop eerst de inkomende verbinding via Vaste toegang.";
  ui.repaint();
  return false;
}

}  // namespace kolibrant::app
