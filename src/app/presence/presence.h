#pragma once

// Whoever is on this pc now: the presence frame that the person at this pc always sees
// while a helper is joined, and the record that the history keeps of each session. Runs
// on the UI thread.

#include "app/core/ports.h"
#include "app/core/ui.h"

namespace kolibrant::app {

// Follows the sessions on this pc: a one-time session counts from its join, a permanent one
// from its admission, while the host or the service reports it. A session goes into the
// history when it starts, open, and is completed with how it ended (or was replaced)
// when it ends. Tells the window when what the frame shows changes. Cheap when nothing
// changed; called on every tick and layout.
void followPresence(Ui& ui);
// News of `seen` from its host (admitted, joined or ended), which may come after the
// session has already ended: it is counted and recorded all the same, once.
void notePresence(Ui& ui, HelperOnThisPc seen);
// What the frame shows for the state.
Presence presenceOf(const UiState& state);
// "Stoppen" on the bar: ends the session exactly as "Sessie stoppen" or
// "Verbinding stoppen" would.
void stopPresence(Ui& ui);

}  // namespace kolibrant::app
