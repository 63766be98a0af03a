/*
 * Starts outgoing connections to a saved pc or with a pairing code. Both routes first ask
 * guardOutgoing, then hand connectUsing a function that does the connecting and a text to show
 * meanwhile. These functions capture copies of what they need, so they do not depend on the
 * caller's variables.
 */
#include <string>

#include "app/one_time/flows.h"
#include "app/remembered/remembered.h"
#include "trust/permanent_client.h"
#include "trust/vault.h"

namespace kolibrant::app {

void connectRemembered(Ui& ui, const savedDevice& device) {
  if (!guardOutgoing(ui)) return;
  ui.state.viewedPc = device.Name;
  connectUsing(
      ui, [device, timings = ui.timings.viewer](const Context& ctx) { return reconnect(ctx, device, timings); },
      "Opgeslagen pc verbinden…");
}

void connectPair(Ui& ui, const std::string& code) {
  if (!guardOutgoing(ui)) return;
  auto connect = [deviceVault = ui.state.deviceVault, code,
                  timings = ui.timings.viewer](const Context& ctx) -> Result<std::shared_ptr<viewer>> {
    // Checked before pairing, so that no consent is asked for a pairing that could not be stored.
    if (!deviceVault) return fail("Apparaatgegevens zijn niet geopend.");
    auto paired = pairDevice(ctx, code, deviceVault->snapshot().Name, timings);
    if (!paired) return fail(paired.error());
    // Stored before joining, so that a failed join still leaves the pc in the list.
    if (auto stored = deviceVault->saveDevice(paired->device); !stored) {
      return fail(stored.error().wrap("Koppeling niet lokaal opgeslagen"));
    }
    const Invite& session = paired->session;
    // Pairing also yields an invite for a session, so this joins directly instead of reconnecting.
    return dial(ctx, session.Address, session.Fingerprint, session.Secret, timings);
  };
  ui.state.viewedPc.clear();  // its name is known only once paired
  connectUsing(ui, std::move(connect), "Wachten op eenmalige toestemming om deze pc te bewaren…");
}

}  // namespace kolibrant::app
