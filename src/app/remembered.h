#pragma once

// Extension points for the permanent-access screens (devices, access, asking for
// access) and their actions, which are not built yet. Each is called where those screens
// hook into the home and session screens; today each does nothing, or answers "not
// handled" / "may go on", so that the one-time flows behave as they will beside them.

#include <set>
#include <string>

#include "app/ports.h"
#include "app/ui.h"

namespace kolibrant::app {

// Extension point: creates the controls 201..217 after those of the home screens.
void createRememberedControls(Ui& ui);
// Extension point: places the controls of the devices and access screens; adds their
// ids to `placed`.
void layoutRemembered(Ui& ui, std::set<int>& placed);
// Extension point: draws the devices and access screens.
void paintRemembered(Ui& ui, Canvas& canvas);
// Extension point: the permanent-access part of the one-second tick.
void rememberedTick(Ui& ui);
// Extension point: the permanent-access buttons; false = not handled, `action` goes on.
bool rememberedAction(Ui& ui, int id);
// Extension point: whether a new outgoing session may start while a paired helper is
// connected to this pc; sets the status when not.
bool guardOutgoing(Ui& ui);
// Extension point: connecting with a pairing code ("KLP1/...").
void connectPair(Ui& ui, const std::string& code);

}  // namespace kolibrant::app
