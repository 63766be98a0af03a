#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "net/wire_extensions.h"
#include "picture/still_look.h"

namespace kolibrant {

// Over a still screen our viewer's frame request may wait at the host until the screen
// changes, so that a change out of the blue goes out at once instead of at the viewer's
// next question. The viewer asks with the standard Prefer token `wait=<seconds>`, the
// host names it in Preference-Applied when it held the request, and a viewer that asks
// nothing gets its answer at once, as a plain viewer must.
inline constexpr std::string_view waitPreference = "wait";

// How a host holds a frame request that asks to wait.
struct HoldTimings {
  // The longest a request is held; well inside any viewer's frame time limit.
  std::chrono::milliseconds longest{1500};
  // The least time from one look for a change to the next.
  std::chrono::milliseconds between{40};
  // The most of the held time that looking may take, in percent: a look that costs more
  // (a large screen, a slow capture) spaces the next one further out, so that a still
  // screen stays cheap on any pc...
  int lookPercent = 10;
  // ...but never further than a viewer that asks again after every answer would: a change
  // is never seen later than without the hold.
  std::chrono::milliseconds longestBetween{200};
  // For this long after a change the screen is likely to change again (a window opening,
  // a page loading, typing), and the looks keep to `between` whatever they cost.
  std::chrono::milliseconds quickAfterChange{1000};
  // How much of a screen found still the next looks take (still_look.h).
  StillLookSize lookSize{};
};

// The wait a frame request asks for, at most `longest`; none when it asks none or names
// no whole number of seconds of at least 1.
std::optional<std::chrono::milliseconds> waitOf(const WireList& preferences, std::chrono::milliseconds longest);

// The pause after a look for a change that took `lookCost`, `sinceChange` after the
// last answer that carried a change.
std::chrono::milliseconds pauseAfterLook(std::chrono::steady_clock::duration lookCost,
                                         std::chrono::steady_clock::duration sinceChange, const HoldTimings& timings);

}  // namespace kolibrant
