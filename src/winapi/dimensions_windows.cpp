#include <windows.h>

#include "winapi/dimensions.h"

namespace kolibrant {

ScreenSize dimensions() { return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}; }

}  // namespace kolibrant
