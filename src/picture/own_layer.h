#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/image.h"
#include "base/jpeg.h"
#include "picture/monitors.h"

namespace kolibrant {

// The windows this program shows the person at the shared pc while a helper is there:
// the presence bar (its clock ticks every second) and the ring where the helper points
// (it fades in steps). They are for the person here; sent to the helper they would cost a
// tile answer every tick.
enum class OwnWindow { bar, ring };
inline constexpr std::size_t ownWindows = 2;

// The offer token with which our host tells our viewer that the person at the shared pc
// is shown a frame while the helper is there, and that the host's own windows are left
// as the helper first saw them.
inline constexpr std::string_view presenceOffer = "presence";

// Where the own windows lie now, in virtual-screen pixels (the primary's top-left corner
// is 0,0). The window side sets a place when a window shows or moves and clears it when
// the window hides; the session host reads them before every compare. Any thread.
class OwnLayer {
 public:
  void place(OwnWindow window, const MonitorArea& where);
  void clear(OwnWindow window);
  // The places that fall on `monitor` (whose picture is monitor.width by monitor.height),
  // in that picture's pixels and cut to it; empty parts are left out.
  [[nodiscard]] std::vector<PixelRect> within(const MonitorArea& monitor) const;

 private:
  mutable std::mutex mu_;
  std::array<std::optional<MonitorArea>, ownWindows> places_;  // guarded
};

// Copies `held` into `capture` within `areas`, so that what lies there never counts as a
// change: the helper keeps what it was sent of them. Both pictures have the same size and
// pixel order; areas outside the picture are cut to it.
void keepHeld(const Image& held, Image& capture, std::span<const PixelRect> areas);

}  // namespace kolibrant
