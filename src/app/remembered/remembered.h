#pragma once

// Permanent access in the main window: the devices screen (the helper's list of saved
// pcs), the access screen (this pc's settings, pairing codes and paired helpers), the
// owner's pairing question, the once-a-second housekeeping of the service and the
// actions behind their buttons. Everything here runs on the UI thread unless it says
// otherwise.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/ports.h"
#include "app/core/ui.h"
#include "trust/device_data.h"

namespace kolibrant::app {

// Controls and lists (controls.cpp).

// Creates the controls 201..217 after those of the home screens, sets the check boxes and
// the address from the device data, and fills the lists.
void createRememberedControls(Ui& ui);
// Refills a drop-down list; the selection stays on the same row number when it still
// exists, else falls on the first row (none on an empty list).
void fillCombo(Ui& ui, int id, const std::vector<std::string>& texts);
// Copies the vault's saved pcs and helpers into the state and the two lists.
void refreshRemembered(Ui& ui);
// The saved pc selected in the list, as of the last refresh.
std::optional<savedDevice> selectedSaved(const Ui& ui);
// Shows the selected saved pc's name and address in the two edits (empties them without
// a selection); unsaved edits are overwritten.
void selectSaved(Ui& ui);
// The device data, or an empty record when the application runs without a vault.
deviceData snapshotOf(const Ui& ui);

// Screens (layout.cpp, paint.cpp).

// Places the controls of the devices, access and question screens and the home screen's
// two extra buttons; adds their ids to `placed`.
void layoutRemembered(Ui& ui, std::set<int>& placed);
// Draws the devices, access and question screens over the background and header.
void paintRemembered(Ui& ui, Canvas& canvas);

// The service (permanent.cpp).

// The permanent-access part of the one-second tick: starts the service when it is due,
// follows its status in the title, the home status line and the lists.
void rememberedTick(Ui& ui);
// Starts the service when the device data enables it and none runs yet.
Status startPermanent(Ui& ui);
// The service's line: its own status while it runs; while permanent access is switched
// on but no service runs (a start that failed, a restart still to come after the service
// stopped by itself) "Vaste toegang gestopt", as the tick keeps trying; empty when
// switched off.
std::string permanentStatus(const Ui& ui);
// Saves the access screen's settings and restarts the service with them.
void applyPermanent(Ui& ui);
// The service's pairing question, on its request task: shows the question screen through
// the queue, waits for the owner's answer or for `ctx` to end (no), then returns to the
// previous screen.
bool askPermanent(const std::shared_ptr<UiQueue>& queue, Ui* ui, const Context& ctx, const std::string& text);

// Actions and connections (action.cpp, connect.cpp).

// The permanent-access buttons; false = not handled, `action` goes on.
bool rememberedAction(Ui& ui, int id);
// Whether a new outgoing session may start: not while a paired helper is connected to
// this pc (the status then says so).
bool guardOutgoing(Ui& ui);
// Connects to a saved pc without a question on the other side.
void connectRemembered(Ui& ui, const savedDevice& device);
// Pairs with the pc of a pairing code ("KLP1/..."), stores it, then views it.
void connectPair(Ui& ui, const std::string& code);

}  // namespace kolibrant::app
