/*
 * Refreshes a viewer repeatedly against a screen where only a small clock patch changes, once with
 * the host told that its own bar covers that patch and once without. With the layer placed,
 * refreshes after the first must report no change; without it, each must report one.
 */
#include <atomic>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "picture/own_layer.h"
#include "session/viewer.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

constexpr int width = 320, height = 180;
constexpr MonitorArea bar{80, 0, 160, 24};

// A still desk but for the presence bar's clock, which shows another time at every look.
struct TickingDesk {
  Image desk = syntheticScreen(width, height);
  std::atomic<int> looks = 0;
  captureFunction function() {
    return [this]() -> Result<Image> {
      Image now = desk;
      // Shades run 0, 40, 80 and so on, and the narrowing wraps 280 to 24. Two looks in a row
      // differ by 40 modulo 256, so they can't paint the same shade.
      const auto shade = static_cast<std::uint8_t>(looks++ * 40);
      // Fills 32 pixels of four bytes per row, from x 140 to 171, inside the bar's 80 to 239.
      for (int y = 4; y < 20; ++y) std::fill_n(now.at(140, y), 32 * 4, shade);
      return now;
    };
  }
};

}  // namespace

TEST(OwnLayerSession, TheBarsClockReachesTheHelperOnlyWithoutTheLayer) {
  for (const bool layered : {true, false}) {
    SCOPED_TRACE(layered);
    TickingDesk desk;
    auto h = startHost(HostParts{.capture = desk.function()});
    if (layered) {
      auto layer = std::make_shared<OwnLayer>();
      layer->place(OwnWindow::bar, bar);
      h->keepOwnLayer(layer);
    }
    ViewerTimings timings;
    timings.frameWait = std::chrono::seconds(0);
    auto v = dial(Context(), h->invite().Address, h->invite().Fingerprint, h->invite().Secret, timings);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ((*v)->offered(presenceOffer), layered);
    auto first = (*v)->refresh(Context());
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_TRUE(first->changed);
    for (int tick = 0; tick < 4; ++tick) {
      auto next = (*v)->refresh(Context());
      ASSERT_TRUE(next) << next.error().text();
      EXPECT_EQ(next->changed, !layered) << "tick " << tick;
    }
  }
}
