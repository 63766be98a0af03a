#pragma once

// Whoever is on this pc now: the presence frame that the person at this pc always sees
// while a helper is joined, and the record that the history keeps of each session. Runs
// on the UI thread.

#include "app/core/ports.h"
#include "app/core/ui.h"

namespace kolibrant::app {

// Follows the sessions on this pc: a one-time session counts from the tick that shows
// "Verbonden met ", a permanent one while the service reports it; a session that ended
// (or was replaced) goes into the history with how it ended. Tells the window when what
// the frame shows changes. Cheap when nothing changed; called on every tick and layout.
void followPresence(Ui& ui);
// What the frame shows for the state.
Presence presenceOf(const UiState& state);
// "Stoppen" on the bar: ends the session exactly as "Sessie stoppen" or
// "Verbinding stoppen" would.
void stopPresence(Ui& ui);

}  // namespace kolibrant::app
