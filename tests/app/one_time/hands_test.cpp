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
  PlainControlling plain;
  ASSERT_FALSE(plain.remote->offered("hands"));
  HandsBench h(plain.remote);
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

// Moves wait as one: only the newest position, unless something else came after it.
TEST(Hands, MovesCoalesceInTheQueue) {
  struct Case {
    const char* what;
    std::vector<std::string> put;       // "move" or another kind
    std::vector<std::string> expected;  // kinds as the sender takes them
  };
  const Case cases[] = {
      {"moves alone", {"move", "move", "move"}, {"move"}},
      {"a press between", {"move", "press", "move", "move"}, {"move", "press", "move"}},
      {"keys between", {"move", "keydown", "keyup", "move"}, {"move", "keydown", "keyup", "move"}},
  };
  for (const Case& c : cases) {
    InputQueue queue(8);
    double x = 0;
    for (const std::string& kind : c.put) {
      event e{kind, x += 0.1, 0, ""};
      ASSERT_TRUE(kind == "move" ? queue.tryPutMove(e) : queue.tryPut(e)) << c.what;
    }
    const auto taken = queue.takeUpTo(Context(), 64);
    std::vector<std::string> kinds;
    for (const event& e : taken) kinds.push_back(e.Kind);
    EXPECT_EQ(kinds, c.expected) << c.what;
    EXPECT_DOUBLE_EQ(taken.back().X, x) << c.what;  // the newest position wins
  }
}

// Windows repeats a move where the pointer already is (when a window under it changes);
// sent, it would take the shared pc's pointer back from the person there.
TEST(Hands, AMoveToWhereThePointerWasIsNotSent) {
  Controlling controlling;
  HandsBench h(controlling.remote);
  pointerInput(h.ui(), PointerAction::move, 480, 300, 0);
  EXPECT_EQ(h.queued().size(), 1u);
  pointerInput(h.ui(), PointerAction::move, 480, 300, 0);
  EXPECT_TRUE(h.queued().empty());
  pointerInput(h.ui(), PointerAction::move, 481, 300, 0);
  EXPECT_EQ(h.queued().size(), 1u);
}

TEST(Hands, TheSpecialKeysGoDownInOrderAndUpInReverse) {
  Controlling controlling;
  ASSERT_TRUE(controlling.remote->offered("hands"));
  HandsBench h(controlling.remote);
  EXPECT_TRUE(h.bench.controls.visible(idSpecialKeys));
  struct Case {
    std::size_t choice;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {0, {"keydown Win", "keyup Win"}},
      {1, {"keydown Alt", "keydown Tab", "keyup Tab", "keyup Alt"}},
      {2, {"keydown Control", "keydown Escape", "keyup Escape", "keyup Control"}},
      {3, {"keydown Control", "keydown Shift", "keydown Escape", "keyup Escape", "keyup Shift", "keyup Control"}},
  };
  for (const Case& c : cases) {
    h.bench.window.menuChoice = c.choice;
    action(h.ui(), idSpecialKeys);
    std::vector<std::string> sent;
    for (const event& e : h.queued()) sent.push_back(e.Kind + " " + e.Text);
    EXPECT_EQ(sent, c.sent) << c.choice;
  }
  // The menu names what cannot be sent, greyed, rather than offering it.
  ASSERT_FALSE(h.bench.window.menus.empty());
  const auto& items = h.bench.window.menus.back();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[4].text, "Ctrl+Alt+Del kan geen programma sturen");
  EXPECT_FALSE(items[4].enabled);
  h.bench.window.menuChoice.reset();  // closed without a choice
  action(h.ui(), idSpecialKeys);
  EXPECT_TRUE(h.queued().empty());
  EXPECT_TRUE(h.ui().state.pressed.empty());
}

// Two applications over loopback; the helper controls the shared pc through our host.
class DirectHands : public ::testing::Test {
 protected:
  void SetUp() override {
    shared = &d.add();
    helper = &d.add();
    shared->controls.select(idMode, 1);
    shared->app->action(idShare);
    helper->controls.type(idCode, shared->controls.text(idShowCode));
    helper->app->action(idConnect);
    ASSERT_TRUE(d.until([&] { return shared->state().pendingQuestion != nullptr; }));
    shared->app->action(idAllow);
    ASSERT_TRUE(d.until([&] { return helper->state().screen == screenView && helper->state().lastFrame; }));
    ASSERT_TRUE(helper->state().activeViewer->offered("hands"));
    helper->paint();
    r = helper->state().frameRect;  // 854 x 534 at (53, 92)
  }
  // What reached the shared pc, as "kind text" (moves, presses, releases and wheels with
  // their place); waits until `count` have arrived.
  std::vector<std::string> arrived(std::size_t count) {
    EXPECT_TRUE(d.until([&] { return shared->input.events().size() >= count; }));
    d.runFor(50ms);
    std::vector<std::string> all;
    for (const event& e : shared->input.events()) {
      std::string line = e.Kind + " " + e.Text;
      if (e.Kind == "move" || e.Kind == "press" || e.Kind == "release" || e.Kind == "wheel") {
        line += " " + std::to_string(int(e.X * 1000)) + "," + std::to_string(int(e.Y * 1000));
      }
      if (e.Delta) line += " " + std::to_string(*e.Delta);
      all.push_back(line);
    }
    return all;
  }
  bool key(bool down, std::uint16_t vk, bool extended = false) { return helper->app->keyInput(down, vk, extended); }
  bool type(char16_t unit) { return helper->app->charInput(unit); }

  Driver d;
  Side* shared = nullptr;
  Side* helper = nullptr;
  rect r;
};

TEST_F(DirectHands, PointerAndKeysReachTheHostInOrder) {
  Application& app = *helper->app;
  const int midX = r.L + (r.R - r.L - 1) / 2, midY = r.T + (r.B - r.T - 1) / 2;
  app.pointerInput(PointerAction::move, midX, midY, 0);
  app.pointerInput(PointerAction::move, midX, midY, 0);  // Windows' repeat at the same place: not sent
  EXPECT_FALSE(app.state().pictureKeyboard);
  EXPECT_TRUE(app.pointerInput(PointerAction::press, midX, midY, 0));  // the window keeps the mouse
  EXPECT_TRUE(app.state().pictureKeyboard);
  EXPECT_EQ(app.state().statusLine,
            "Toetsen gaan naar de andere pc. Klik naast het beeld om terug te gaan.");
  EXPECT_EQ(helper->controls.focused, 0);
  // A drag that leaves the picture goes on, held to its edge.
  app.pointerInput(PointerAction::move, r.R + 40, midY, 0);
  app.pointerInput(PointerAction::release, r.R + 40, midY, 0);
  app.pointerInput(PointerAction::move, r.R + 50, midY, 0);  // no button held: outside is nothing
  app.pointerInput(PointerAction::wheel, midX, midY, -120);
  // Ctrl+A goes as keys; the control character that Windows makes of it is dropped.
  EXPECT_TRUE(key(true, 0x11));
  EXPECT_TRUE(key(true, 0x41));
  EXPECT_TRUE(type(0x01));
  EXPECT_TRUE(key(false, 0x41));
  EXPECT_TRUE(key(false, 0x11));
  // Shift+H types an H: the shift goes as a key, the letter as what the layout made of it.
  key(true, 0x10);
  key(true, 0x48);
  type(u'H');
  key(false, 0x48);
  key(false, 0x10);
  // Tab and an arrow go as keys, Tab's own character is dropped.
  key(true, 0x09);
  type(u'\t');
  key(false, 0x09);
  key(true, 0x25, true);
  key(false, 0x25, true);
  // AltGr+Q (left Ctrl and right Alt) types "@"; characters beyond the first plane come whole.
  key(true, 0x11);
  key(true, 0x12, true);
  key(true, 0x51);
  type(u'@');
  key(false, 0x51);
  key(false, 0x12, true);
  key(false, 0x11);
  type(u'é');
  type(0xD83D);
  type(0xDE00);
  const std::vector<std::string> expected{
      "move  499,499",     "press left 499,499", "move  1000,499",    "release left 1000,499",
      "wheel  499,499 -120", "keydown Control",  "keydown A",         "keyup A",
      "keyup Control",     "keydown Shift",      "text H",            "keyup Shift",
      "keydown Tab",       "keyup Tab",          "keydown Left",      "keyup Left",
      "keydown Control",   "keydown RightAlt",   "text @",            "keyup RightAlt",
      "keyup Control",     "text é",             "text \xF0\x9F\x98\x80",
  };
  EXPECT_EQ(arrived(expected.size()), expected);
}

// Whatever takes the keyboard from the picture lets go of what the helper holds, newest
// first, at the place the pointer was last sent to.
TEST_F(DirectHands, WhatIsHeldIsLetGoWhenThePictureLosesTheKeyboard) {
  struct Way {
    const char* what;
    std::function<void(Application&, rect)> lose;
  };
  const Way ways[] = {
      {"the window lost the keyboard", [](Application& app, rect) { app.keyboardLost(); }},
      {"a click beside the picture",
       [](Application& app, rect r) { app.pointerInput(PointerAction::press, r.L - 10, r.T + 10, 1); }},
  };
  std::size_t before = 0;
  for (const Way& way : ways) {
    helper->app->pointerInput(PointerAction::press, r.L, r.T, 0);
    key(true, 0x11);
    way.lose(*helper->app, r);
    EXPECT_FALSE(helper->state().pictureKeyboard) << way.what;
    EXPECT_EQ(helper->state().statusLine, "Verbonden  •  Bediening toegestaan") << way.what;
    EXPECT_FALSE(key(true, 0x11)) << way.what;  // the window's own again
    const auto all = arrived(before + 4);
    const std::vector<std::string> got(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_EQ(got, (std::vector<std::string>{"press left 0,0", "keydown Control", "keyup Control",
                                             "release left 0,0"}))
        << way.what;
    before = all.size();
  }
}

TEST_F(DirectHands, StoppingLetsGoOfWhatIsHeldBeforeLeaving) {
  helper->app->pointerInput(PointerAction::press, r.L, r.T, 2);
  key(true, 0x10);
  EXPECT_EQ(arrived(2).size(), 2u);  // held on the shared pc
  helper->app->action(idStop);
  EXPECT_EQ(helper->state().screen, screenHome);
  EXPECT_EQ(arrived(4), (std::vector<std::string>{"press middle 0,0", "keydown Shift", "keyup Shift",
                                                  "release middle 0,0"}));
  ASSERT_TRUE(d.until([&] { return shared->state().screen == screenHome; }));
  EXPECT_EQ(shared->input.events().size(), 4u);  // the host found nothing left to let go of
}

}  // namespace
}  // namespace kolibrant::apptest
