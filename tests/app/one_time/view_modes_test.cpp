// The view screen's ways of showing the picture, the keys that switch them, where input
// lands in each, and the choice kept for the next session.

#include <gtest/gtest.h>

#include "app/harness.h"
#include "app/look/screens.h"
#include "app/one_time/flows.h"

namespace kolibrant::apptest {
namespace {

constexpr std::uint16_t vkEscape = 0x1B, vkF11 = 0x7A;

std::shared_ptr<const bitmap> frameOf(int w, int h) { return std::make_shared<const bitmap>(bitmap{w, h, {}}); }

// A view screen of a watching session, 960 x 700 at 96 dpi, showing a 1920 x 1080 picture.
struct ViewBench {
  explicit ViewBench(const std::function<void(deviceData&)>& prepare = {}) : bench(prepare) {
    UiState& s = bench.ui->state;
    s.activeViewer = pinnedViewer("127.0.0.1:9", Sha256{}, "s");
    s.inputQueue = std::make_shared<InputQueue>(24);
    s.lastFrame = frameOf(1920, 1080);
    s.screen = screenView;
    beginViewMode(*bench.ui);
    bench.paint();
  }
  Ui& ui() { return *bench.ui; }
  UiState& state() { return bench.ui->state; }
  ScreenBench bench;
};

TEST(ViewModes, EachModeDrawsThePictureWhereInputMapsIt) {
  struct Case {
    const char* what;
    ViewMode mode;
    point scroll;
    rect drawn, shown;
    bool scrollBars;
  };
  const Case cases[] = {
      // Fitted into the 920 x 534 area below the header.
      {"fit", ViewMode::fit, {}, {20, 100, 940, 617}, {20, 100, 940, 617}, false},
      // The whole client area below the 32 high bar: 960 x 540 in 960 x 668.
      {"full", ViewMode::full, {}, {0, 96, 960, 636}, {0, 96, 960, 636}, false},
      // One pixel for one, from its top left corner, in the area less the scroll bars.
      {"real", ViewMode::real, {}, {20, 92, 1940, 1172}, {20, 92, 924, 610}, true},
      // Scrolled: held to the picture's far end (1920 - 904, 1080 - 518).
      {"real, scrolled", ViewMode::real, {5000, 100}, {-996, -8, 924, 1072}, {20, 92, 924, 610}, true},
  };
  for (const Case& c : cases) {
    ViewBench v;
    v.state().viewMode = c.mode;
    v.state().scroll = c.scroll;
    layout(v.ui());
    const auto frames = v.bench.paint().frames();
    ASSERT_EQ(frames.size(), 1u) << c.what;
    EXPECT_EQ(frames[0].pixels, c.drawn) << c.what;
    EXPECT_EQ(frames[0].clip, c.shown) << c.what;
    EXPECT_EQ(v.bench.controls.visible(idScrollX), c.scrollBars) << c.what;
    EXPECT_EQ(v.bench.controls.visible(idScrollY), c.scrollBars) << c.what;
    // The shown corners map to the picture's pixels under them; a pixel beside the shown
    // part is outside.
    const rect d = c.drawn, s = c.shown;
    const auto topLeft = pictureSpot(v.state(), s.L, s.T);
    ASSERT_TRUE(topLeft) << c.what;
    EXPECT_TRUE(topLeft->inside);
    EXPECT_DOUBLE_EQ(topLeft->x, double(s.L - d.L) / double(d.R - d.L - 1)) << c.what;
    EXPECT_DOUBLE_EQ(topLeft->y, double(s.T - d.T) / double(d.B - d.T - 1)) << c.what;
    const auto bottomRight = pictureSpot(v.state(), s.R - 1, s.B - 1);
    EXPECT_DOUBLE_EQ(bottomRight->x, double(s.R - 1 - d.L) / double(d.R - d.L - 1)) << c.what;
    EXPECT_DOUBLE_EQ(bottomRight->y, double(s.B - 1 - d.T) / double(d.B - d.T - 1)) << c.what;
    EXPECT_FALSE(pictureSpot(v.state(), s.R, s.T)->inside) << c.what;
    EXPECT_FALSE(pictureSpot(v.state(), s.L, s.B)->inside) << c.what;
  }
}

TEST(ViewModes, TheOtherPcsPointerKeepsItsOwnSizeWithItsHotSpotOnItsPixel) {
  struct Case {
    const char* what;
    ViewMode mode;
    int x, y;  // the shape's top left corner: the drawn pixel's corner plus half a pixel, less the hot spot
  };
  const Case cases[] = {
      {"fit", ViewMode::fit, 20 + 460 - 4, 100 + 258 - 2},
      {"full", ViewMode::full, 0 + 480 - 4, 96 + 270 - 2},
      {"real", ViewMode::real, 20 + 960 - 4, 92 + 540 - 2},
  };
  auto shape = std::make_shared<const PointerShape>(
      PointerShape{32, 32, 4, 2, std::vector<std::uint8_t>(32 * 32 * 4, 0xFF)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewBench v;
    v.state().viewMode = c.mode;
    layout(v.ui());
    auto pointers = [&] {
      std::vector<PointerCommand> found;
      for (const Command& command : v.bench.paint().commands) {
        if (const auto* p = std::get_if<PointerCommand>(&command)) found.push_back(*p);
      }
      return found;
    };
    EXPECT_TRUE(pointers().empty());  // a picture with the pointer drawn in gets none on top
    v.state().remotePointer = PointerView{960, 540, shape};
    const auto drawn = pointers();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].w, 32);
    EXPECT_EQ(drawn[0].h, 32);
    EXPECT_EQ(drawn[0].x, c.x);
    EXPECT_EQ(drawn[0].y, c.y);
    EXPECT_EQ(drawn[0].clip, v.bench.paint().frames()[0].clip);
  }
}

TEST(ViewModes, ScrollBarsFollowThePictureAndMoveIt) {
  ViewBench v;
  action(v.ui(), idRealSize);
  EXPECT_EQ(v.bench.controls[idRealSize].text, "Passend maken");
  const ControlRecord& across = v.bench.controls[idScrollX];
  EXPECT_EQ(across.range, 1920);
  EXPECT_EQ(across.page, 904);
  EXPECT_EQ(v.bench.controls[idScrollY].range, 1080);
  EXPECT_EQ(v.bench.controls[idScrollY].page, 518);
  scrolled(v.ui(), idScrollX, 300);
  scrolled(v.ui(), idScrollY, 5000);  // past the end: held to it
  EXPECT_EQ(v.state().scroll, (point{300, 1080 - 518}));
  EXPECT_EQ(v.bench.controls[idScrollY].position, 1080 - 518);
  const auto frames = v.bench.paint().frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].pixels.L, 20 - 300);
  // Fitted again: no scroll bars, no scrolling.
  action(v.ui(), idRealSize);
  EXPECT_FALSE(v.bench.controls.visible(idScrollX));
  EXPECT_EQ(v.bench.controls[idRealSize].text, "Ware grootte");
}

// F11 and Esc while the picture does not have the keyboard; the window fills the screen and
// comes back, and only the bar tells how to leave.
TEST(ViewModes, FullScreenByButtonOrF11AndBackByEscOrF11) {
  struct Case {
    const char* what;
    std::function<void(Ui&)> enter, leave;
  };
  const Case cases[] = {
      {"button, Esc", [](Ui& ui) { action(ui, idFullScreen); },
       [](Ui& ui) { EXPECT_TRUE(keyInput(ui, true, vkEscape, false)); }},
      {"F11, F11", [](Ui& ui) { EXPECT_TRUE(keyInput(ui, true, vkF11, false)); },
       [](Ui& ui) { EXPECT_TRUE(keyInput(ui, true, vkF11, false)); }},
  };
  for (const Case& c : cases) {
    ViewBench v;
    EXPECT_FALSE(keyInput(v.ui(), true, vkEscape, false)) << c.what;  // not full screen: Esc is the window's
    c.enter(v.ui());
    EXPECT_EQ(v.state().viewMode, ViewMode::full) << c.what;
    EXPECT_EQ(v.bench.window.fullScreens, std::vector<bool>{true}) << c.what;
    EXPECT_FALSE(v.bench.controls.visible(idStop)) << c.what;
    auto picture = v.bench.paint();
    EXPECT_TRUE(picture.labelWith("Volledig scherm  •  Druk op Esc of F11 om terug te gaan.")) << c.what;
    c.leave(v.ui());
    EXPECT_EQ(v.state().viewMode, ViewMode::fit) << c.what;
    EXPECT_EQ(v.bench.window.fullScreens, (std::vector<bool>{true, false})) << c.what;
    EXPECT_TRUE(v.bench.controls.visible(idStop)) << c.what;
  }
}

TEST(ViewModes, FullScreenReturnsToRealSizeAndTheSessionsEndLeavesIt) {
  ViewBench v;
  action(v.ui(), idRealSize);
  action(v.ui(), idFullScreen);
  action(v.ui(), idFullScreen);
  EXPECT_EQ(v.state().viewMode, ViewMode::real);
  action(v.ui(), idFullScreen);
  toHome(v.ui(), "Sessie gestopt.");
  EXPECT_EQ(v.bench.window.fullScreens, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(v.state().viewMode, ViewMode::fit);
}

TEST(ViewModes, TheChoiceIsKeptForTheNextSession) {
  const std::pair<int, ViewMode> choices[] = {{idRealSize, ViewMode::real}, {idFullScreen, ViewMode::full}};
  for (const auto& [button, mode] : choices) {
    std::string kept;
    {
      ViewBench v;
      EXPECT_EQ(v.state().viewMode, ViewMode::fit);  // the default
      action(v.ui(), button);
      kept = v.state().deviceVault->snapshot().View;
    }
    ViewBench next([&kept](deviceData& d) { d.View = kept; });
    EXPECT_EQ(next.state().viewMode, mode) << kept;
    EXPECT_EQ(next.bench.window.fullScreens, mode == ViewMode::full ? std::vector<bool>{true} : std::vector<bool>{});
  }
}

TEST(ViewModes, TheViewerAsksForThePictureAtTheSizeItIsDrawn) {
  struct Case {
    const char* what;
    ViewMode mode;
    int width, height;  // of the picture
    int shown;
  };
  // The area is 920 x 534 (fit) or 960 x 668 (full screen).
  const Case cases[] = {
      {"fit, 1920 x 1080 at under half", ViewMode::fit, 1920, 1080, 2},
      {"full screen, 1920 x 1080 at half", ViewMode::full, 1920, 1080, 2},
      {"real size", ViewMode::real, 1920, 1080, 1},
      {"fit, 1280 x 720 at over half", ViewMode::fit, 1280, 720, 1},
      {"fit, 3840 x 2160", ViewMode::fit, 3840, 2160, 2},
  };
  for (const Case& c : cases) {
    ViewBench v;
    v.state().lastFrame = frameOf(c.width, c.height);
    v.state().viewMode = c.mode;
    layout(v.ui());
    v.bench.paint();
    EXPECT_EQ(v.state().activeViewer->shown(), c.shown) << c.what;
  }
}

}  // namespace
}  // namespace kolibrant::apptest
