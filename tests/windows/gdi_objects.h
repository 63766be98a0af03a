#pragma once

#include <optional>

namespace kolibrant::wintest {

// The number of GDI objects this process holds. GetGuiResources where the system counts
// (Windows); Wine answers ERROR_CALL_NOT_IMPLEMENTED there, so the count then comes from
// the GDI handle table that the process environment block points to, whose live entries
// are this process's objects. Empty when neither is available.
std::optional<int> gdiObjectCount();

}  // namespace kolibrant::wintest
