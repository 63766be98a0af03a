#include "app/remembered.h"

namespace kolibrant::app {

// Not built yet: permanent access. Every hook below is an empty extension point.

void createRememberedControls(Ui&) {}

void layoutRemembered(Ui&, std::set<int>&) {}

void paintRemembered(Ui&, Canvas&) {}

void rememberedTick(Ui&) {}

bool rememberedAction(Ui&, int) { return false; }

bool guardOutgoing(Ui&) { return true; }

void connectPair(Ui&, const std::string&) {}

}  // namespace kolibrant::app
