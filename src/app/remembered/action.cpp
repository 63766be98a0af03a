/*
 * Carries out the button presses of the devices and access screens, and opens the history.
 * rememberedAction looks the control id up in the handlers table and runs the matching function.
 * Handlers that change stored data go through withVault or the running permanent service, and then
 * through report, which refreshes the lists and shows the outcome in the status line. The status
 * check is the exception: it runs as a background task and brings its answer back through the UI
 * queue.
 */
#include <string>
#include <utility>

#include "app/look/screens.h"
#include "app/one_time/flows.h"
#include "app/presence/history.h"
#include "app/remembered/remembered.h"
#include "base/text.h"
#include "trust/permanent_client.h"
#include "trust/vault.h"

namespace kolibrant::app {
namespace {

// The screen must be set before layout runs, because the placements are chosen by it.
void show(Ui& ui, Screen screen, const char* text) {
  ui.state.screen = screen;
  ui.state.statusLine = text;
  layout(ui);
}

void devices(Ui& ui) {
  // Refilling the lists also rewrites the name and address fields from the selected pc, so unsaved
  // typing there is lost.
  refreshRemembered(ui);
  show(ui, screenDevices, "Kies een pc of voeg een nieuwe koppeling toe.");
}

void access(Ui& ui) {
  refreshRemembered(ui);
  show(ui, screenAccess, "Vaste toegang werkt zolang Kolibrant draait en Windows is aangemeld.");
}

void back(Ui& ui) {
  // The history is opened from the access screen, so going back from it leads there; the other
  // screens return home.
  if (ui.state.screen == screenHistory) {
    access(ui);
    return;
  }
  show(ui, screenHome, "De verbinding werkt via je lokale netwerk of VPN.");
}

// A change of the device data, shown as `done` or as the error's own message.
void report(Ui& ui, const Status& changed, const char* done) {
  // Refreshed on success only: a refresh would overwrite the name and address fields, and after a
  // failure the user's typing should stay for another try.
  if (changed) refreshRemembered(ui);
  ui.state.statusLine = changed ? std::string(done) : changed.error().text();
  ui.repaint();
}

Status withVault(Ui& ui, const std::function<Status(vault&)>& change) {
  // Gives every vault change made here the same error when the device data is not open.
  if (!ui.state.deviceVault) return fail("Apparaatgegevens zijn niet geopend.");
  return change(*ui.state.deviceVault);
}

void connectSaved(Ui& ui) {
  if (auto device = selectedSaved(ui)) connectRemembered(ui, *device);
}

void saveDevice(Ui& ui) {
  auto device = selectedSaved(ui);
  if (!device) return;
  // The record is a copy of the selected one with two fields replaced, so its ID and other data go
  // back unchanged. Spaces around the address are trimmed, while the name is stored as typed.
  device->Name = ui.controls.text(idSavedName);
  device->Address = std::string(trimSpace(ui.controls.text(idSavedAddress)));
  report(ui, withVault(ui, [&](vault& v) { return v.saveDevice(*device); }), "Naam en netwerkadres opgeslagen.");
}

void forget(Ui& ui) {
  const auto device = selectedSaved(ui);
  if (!device) return;
  report(ui, withVault(ui, [&](vault& v) { return v.forgetDevice(device->ID); }), "Pc uit deze lijst verwijderd.");
}

// The answer about pc `id`, shown only while the same pc is still selected on the devices
// screen.
void showChecked(const std::shared_ptr<UiQueue>& queue, Ui* ui, const std::string& id, std::string text) {
  queue->put([ui, id, text = std::move(text)] {
    // Checked when the queued function runs, not when the answer arrives, since the user may have
    // moved on in between.
    const auto selected = selectedSaved(*ui);
    if (ui->state.screen != screenDevices || !selected || selected->ID != id) return;
    ui->state.statusLine = text;
    ui->repaint();
  });
}

// Asks the selected pc in the background; the answer counts only while the same pc is
// still selected on the devices screen.
void checkStatus(Ui& ui) {
  const auto device = selectedSaved(ui);
  if (!device) return;
  ui.state.statusLine = "Status controleren…";
  ui.repaint();
  Ui* self = &ui;
  // The task gets copies of the device, limit and timings, so it reads no UI state while it runs.
  // The Ui pointer is merely passed along and first used inside the queued function. The second
  // function reports an error of the task itself by the same route.
  ui.tasks.spawn(
      [queue = ui.queue, self, device = *device, limit = ui.timings.statusCheck, timings = ui.timings.viewer] {
        const Context ctx = Context::background().withTimeout(limit);
        auto checked = checkDevice(ctx, device, timings);
        ctx.cancel();
        showChecked(queue, self, device.ID, checked ? *checked : "Niet bereikbaar of toegang ingetrokken.");
      },
      [queue = ui.queue, self, id = device->ID](const Error& error) { showChecked(queue, self, id, error.text()); });
}

void saveSettings(Ui& ui) { applyPermanent(ui); }

void newPairCode(Ui& ui) {
  UiState& s = ui.state;
  // A code can be made only by a running permanent service, so without one the user is told to
  // enable and save first.
  if (!s.permanent) {
    s.statusLine = "Schakel vaste toegang in en sla de instellingen eerst op.";
    ui.repaint();
    return;
  }
  // The second row of the mode list, index 1, passes true; the first row or no selection passes
  // false.
  auto code = s.permanent->newPair(ui.controls.selection(idMode) == 1);
  if (code) {
    ui.controls.setText(idShowCode, *code);
    s.statusLine = "Deel de code met je helper en bevestig daarna de vaste toegang.";
  } else {
    s.statusLine = code.error().text();
  }
  ui.repaint();
}

void revoke(Ui& ui) {
  const int row = ui.controls.selection(idHelpers);
  if (row < 0 || row >= static_cast<int>(ui.state.helperList.size())) return;
  // Copied out, because report rebuilds helperList after a successful change.
  const std::string id = ui.state.helperList[static_cast<std::size_t>(row)].ID;
  Status revoked;
  // A running service handles the revocation itself; without one the helper is removed directly
  // from the stored data.
  if (ui.state.permanent) {
    revoked = ui.state.permanent->revoke(id);
  } else {
    revoked = withVault(ui, [&](vault& v) {
      return v.update([&](deviceData& d) -> Status {
        if (!d.Helpers) return {};
        auto& helpers = *d.Helpers;
        for (auto it = helpers.begin(); it != helpers.end(); ++it) {
          if (it->ID == id) {
            helpers.erase(it);
            // The erase invalidates the iterator, so the loop must stop here. An ID that is not
            // found changes nothing and still counts as success.
            break;
          }
        }
        return {};
      });
    });
  }
  report(ui, revoked, "Toegang ingetrokken. Opnieuw koppelen vereist toestemming.");
}

void stopPermanent(Ui& ui) {
  // Ends the current session without touching the stored helpers, which is why the message says
  // the pairing remains valid.
  if (ui.state.permanent) ui.state.permanent->stopSession();
  ui.state.statusLine = "Verbinding gestopt. De opgeslagen koppeling blijft geldig.";
  ui.repaint();
}

// A new button needs a row here as well as a control; an id without a row is reported as not
// handled.
constexpr std::pair<int, void (*)(Ui&)> handlers[] = {
    {idDevices, devices},         {idAccess, access},          {idBack, back},
    {idConnectSaved, connectSaved}, {idSaveDevice, saveDevice},  {idForget, forget},
    {idCheckStatus, checkStatus}, {idSaveSettings, saveSettings}, {idNewPairCode, newPairCode},
    {idRevoke, revoke},           {idStopPermanent, stopPermanent}, {idHistory, showHistory},
};

}  // namespace

bool rememberedAction(Ui& ui, int id) {
  for (const auto& [handled, handler] : handlers) {
    if (handled == id) {
      handler(ui);
      return true;
    }
  }
  return false;
}

}  // namespace kolibrant::app
