#pragma once

// What a screen reader hears: the current screen as a flat list of items, made from the
// same layout tables and paint commands as the window's picture, and the announcements of
// what changed.

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/core/ports.h"
#include "app/core/ui.h"

namespace kolibrant::app {

// What a child control of this class and style is to a screen reader.
Role roleOf(std::string_view className, std::uint32_t style);

// The current screen's painted texts, shown controls and remote picture in reading order:
// each control follows the nearest text above it in its column (its caption), in the
// order the screen paints its texts. A field takes its caption's words as its name.
std::vector<AccessibleItem> accessibleItems(Ui& ui);

// After a change of the screen: a new question gets the focus on "Toestaan" and is
// announced as an alert, a new status line as a name change. Each once.
void announceChanges(Ui& ui);

}  // namespace kolibrant::app
