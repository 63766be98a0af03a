// The helper's own mouse and keyboard on the picture: what reaches a plain host, and where
// the keyboard focus goes.

#include <gtest/gtest.h>

#include "app/harness.h"
#include "app/look/screens.h"
#include "app/one_time/flows.h"

namespace kolibrant::apptest {
namespace {

std::shared_ptr<const bitmap> frameOf(int w, int h) { return std::make_shared<const bitmap>(bitmap{w, h, {}}); }

// The view screen at 960 x 700 with a 1920 x 1080 picture at (20, 100)-(940, 617).
struct HandsBench {
  explicit HandsBench(std::shared_ptr<viewer> remote) {
    UiState& s = bench.ui->state;
    s.activeViewer = std::move(remote);
    s.inputQueue = std::make_shared<InputQueue>(24);
    s.lastFrame = frameOf(1920, 1080);
    s.screen = screenView;
    beginViewMode(*bench.ui);
    bench.paint();
  }
  Ui& ui() { return *bench.ui; }
  std::vector<event> queued() {
    std::vector<event> all;
    const Context ctx;
    while (bench.ui->state.inputQueue->size() > 0) all.push_back(*bench.ui->state.inputQueue->take(ctx));
    return all;
  }
  ScreenBench bench;
};

// A host that offers no direct control gets exactly the old events from the same mouse.
TEST(Hands, APlainHostGetsOnlyTheOldEvents) {
  Controlling controlling;
  ASSERT_FALSE(controlling.remote->offered("hands"));
  HandsBench h(controlling.remote);
  using A = PointerAction;
  struct Step {
    A action;
    int x, y, data;
  };
  const Step steps[] = {
      {A::move, 480, 300, 0},  {A::press, 480, 300, 0}, {A::move, 500, 310, 0},   {A::release, 500, 310, 0},
      {A::press, 20, 100, 1},  {A::release, 20, 100, 1}, {A::press, 480, 300, 2}, {A::release, 480, 300, 2},
      {A::wheel, 939, 616, -240}, {A::wheel, 939, 616, 30}, {A::release, 941, 300, 0},  // the last one outside
  };
  for (const Step& s : steps) EXPECT_FALSE(pointerInput(h.ui(), s.action, s.x, s.y, s.data));
  const auto sent = h.queued();
  const std::vector<std::string> kinds{"click", "right", "down", "up"};
  ASSERT_EQ(sent.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(sent[i].Kind, kinds[i]) << i;
  EXPECT_DOUBLE_EQ(sent[0].X, 480.0 / 919);
  EXPECT_EQ(sent[1].X, 0.0);
  EXPECT_EQ(sent[2].Y, 1.0);
  // Keys stay the window's own: no picture has the keyboard.
  EXPECT_FALSE(h.ui().state.pictureKeyboard);
  EXPECT_FALSE(keyInput(h.ui(), true, 0x09, false));
  EXPECT_FALSE(charInput(h.ui(), u'a'));
}

// Typing after a click in the picture never presses a button of this window, in a
// watching session too; a click beside the picture leaves the focus where it was.
TEST(Hands, AClickInThePictureTakesTheFocusOffTheButtons) {
  struct Case {
    const char* what;
    int x, y;
    int focusAfter;
  };
  const Case cases[] = {
      {"in the picture", 480, 300, 0},
      {"beside it", 10, 300, idStop},
      {"above it", 480, 99, idStop},
  };
  for (const Case& c : cases) {
    HandsBench h(pinnedViewer("127.0.0.1:9", Sha256{}, "s"));
    h.bench.controls.focus(idStop);
    pointerInput(h.ui(), PointerAction::press, c.x, c.y, 0);
    EXPECT_EQ(h.bench.controls.focused, c.focusAfter) << c.what;
  }
}

}  // namespace
}  // namespace kolibrant::apptest
