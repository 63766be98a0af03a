// Where the main window opens and how small it may be made, against the monitor's work area.

#include <gtest/gtest.h>

#include "window/window_fit.h"

namespace kolibrant::window {
namespace {

// One placement: the work area is given by its edges (left, top, right, bottom), the box by its
// corner and size. So {0, 40, 1366, 768} is 728 high, not 768.
struct FitCase {
  const char* name;
  ScreenArea work;
  int width, height;  // asked for
  WindowBox box;      // given
};

TEST(WindowFit, TheDesignSizeWhereItFitsElseTheWorkAreasCentredInTheWorkArea) {
  const FitCase cases[] = {
      {"1080p at 96 dpi, no taskbar: as designed, centred on the screen", {0, 0, 1920, 1080}, 960, 760,
       {480, 160, 960, 760}},
      {"1080p at 96 dpi, 48-pixel taskbar below", {0, 0, 1920, 1032}, 960, 760, {480, 136, 960, 760}},
      {"1080p at 144 dpi, 72-pixel taskbar: the height is cut", {0, 0, 1920, 1008}, 1440, 1140,
       {240, 0, 1440, 1008}},
      {"1366 x 768 at 96 dpi, 40-pixel taskbar", {0, 0, 1366, 728}, 960, 760, {203, 0, 960, 728}},
      {"taskbar at the top: the window starts below it", {0, 40, 1366, 768}, 960, 760, {203, 40, 960, 728}},
      {"taskbar on the left of a narrow screen: both sides cut", {60, 0, 1024, 600}, 1200, 900,
       {60, 0, 964, 600}},
  };
  // Each side is first cut to the work area, then centred in it. For 960 x 760 in 1366 x 728 the
  // width stays and the height becomes 728, so left is (1366 - 960) / 2 = 203 and top is 0. A side
  // that was cut starts at the work area's own edge, as with left 60 in the last case.
  for (const FitCase& c : cases) {
    EXPECT_EQ(startBox(c.work, c.width, c.height), c.box) << c.name;
  }
}

struct MinimumCase {
  const char* name;
  ScreenArea work;
  int width, height;            // the design minimum
  int givenWidth, givenHeight;  // the minimum given
};

TEST(WindowFit, TheMinimumIsLoweredOnlyWhereTheWorkAreaIsSmaller) {
  const MinimumCase cases[] = {
      {"1080p at 96 dpi, 48-pixel taskbar: as designed", {0, 0, 1920, 1032}, 880, 760, 880, 760},
      {"1080p at 144 dpi, 72-pixel taskbar: the height is lowered", {0, 0, 1920, 1008}, 1320, 1140, 1320, 1008},
      {"800 x 640 with the taskbar at the top: both are lowered", {0, 40, 800, 640}, 880, 760, 800, 600},
  };
  // Width and height are limited separately: at 144 dpi 1320 stays while 1140 drops to 1008. In
  // the last case the height available is 640 - 40 = 600.
  for (const MinimumCase& c : cases) {
    const ScreenSize given = minimumSize(c.work, c.width, c.height);
    EXPECT_EQ(given.width, c.givenWidth) << c.name;
    EXPECT_EQ(given.height, c.givenHeight) << c.name;
  }
}

}  // namespace
}  // namespace kolibrant::window
