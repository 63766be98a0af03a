// Two application instances helping each other over loopback: real hosts, real viewers,
// a synthetic screen on the shared side and a recording input.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "app/harness.h"
#include "app/one_time/flows.h"
#include "net/credentials.h"
#include "session/viewer.h"

namespace kolibrant::apptest {
namespace {

constexpr std::string_view codeWarning = "Geef deze code alleen aan iemand die je kent en vertrouwt.";

// Shares the first side with control (or view only) and connects the second to it with
// the code taken through the clipboard; stops when the first shows the question.
void shareAndAsk(Driver& d, Side& shared, Side& helper, bool control = true) {
  shared.controls.select(idMode, control ? 1 : 0);
  shared.app->action(idShare);
  ASSERT_EQ(shared.state().screen, screenShare) << shared.state().statusLine;
  ASSERT_TRUE(shared.controls.text(idShowCode).starts_with("KL2/127.0.0.1:"));
  EXPECT_EQ(shared.state().statusLine, "Wachten op een helper…");
  shared.app->action(idCopy);
  EXPECT_EQ(shared.state().statusLine, "Code gekopieerd. Deel deze met de bedoelde helper.");
  helper.controls.type(idCode, "  " + shared.controls.clipboard + "\r\n");
  helper.app->action(idConnect);
  ASSERT_EQ(helper.state().screen, screenWait);
  ASSERT_TRUE(d.until([&] { return shared.state().pendingQuestion != nullptr; }));
}

// The whole one-time session up to frames on the helper's screen.
void connectWithControl(Driver& d, Side& shared, Side& helper) {
  shareAndAsk(d, shared, helper);
  shared.app->action(idAllow);
  ASSERT_TRUE(d.until([&] { return helper.state().screen == screenView && helper.state().lastFrame; }));
  ASSERT_TRUE(d.until([&] { return shared.state().connected; }));
}

TEST(OneTimeHelp, ShareAllowViewControlAndStopFromTheHelper) {
  Driver d;
  Side& shared = d.add();
  Side& helper = d.add();

  shareAndAsk(d, shared, helper);
  EXPECT_EQ(shared.controls.clipboard, shared.controls.text(idShowCode));
  // Right under the code, while there is a code to give.
  const auto warning = shared.paint().labelWith(codeWarning);
  ASSERT_TRUE(warning);
  const rect code = shared.controls[idShowCode].placed;
  EXPECT_EQ(warning->x, code.L);
  EXPECT_GE(warning->y, code.B);
  EXPECT_LT(warning->y, code.B + 10);
  EXPECT_EQ(helper.state().statusLine, "Wachten tot de andere persoon je toelaat…");
  EXPECT_TRUE(shared.controls.visible(idAllow) && shared.controls.visible(idDeny));
  EXPECT_EQ(shared.window.flashes, 1);
  EXPECT_TRUE(shared.paint().labelWith("Verbindingsverzoek van 127.0.0.1. Wil je deze helper toelaten?"));

  shared.app->action(idAllow);
  EXPECT_EQ(shared.state().statusLine, "Verbinding bevestigen…");
  EXPECT_EQ(shared.state().pendingQuestion, nullptr);
  EXPECT_FALSE(shared.controls.visible(idAllow));

  ASSERT_TRUE(d.until([&] { return helper.state().screen == screenView && helper.state().lastFrame; }));
  EXPECT_EQ(helper.state().statusLine, "Verbonden  •  Bediening toegestaan");
  EXPECT_EQ(helper.controls.text(idCode), "");
  // Our host takes the helper's own keys; the text row's actions still reach it.
  for (int id : {idStop, idSpecialKeys}) EXPECT_TRUE(helper.controls.visible(id)) << id;
  EXPECT_TRUE(helper.state().activeViewer->offered("hands"));

  ASSERT_TRUE(d.until([&] { return shared.state().connected; }));
  EXPECT_EQ(shared.state().statusLine, "Verbonden met 127.0.0.1");
  EXPECT_FALSE(shared.controls.visible(idShowCode));
  EXPECT_FALSE(shared.controls.visible(idCopy));
  EXPECT_EQ(shared.controls.text(idShowCode), "");
  auto sharedPicture = shared.paint();
  EXPECT_TRUE(sharedPicture.labelWith("Je scherm wordt gedeeld"));
  EXPECT_TRUE(sharedPicture.labelWith("De helper mag meekijken en je pc bedienen."));
  EXPECT_FALSE(sharedPicture.labelWith(codeWarning));

  // The 640 x 400 picture in the 920 x 534 area at 96 dpi: 854 x 534 at (53, 92).
  auto picture = helper.paint();
  ASSERT_EQ(picture.frames().size(), 1u);
  EXPECT_EQ(picture.frames()[0].w, 640);
  const rect r = helper.state().frameRect;
  EXPECT_EQ(r, (rect{53, 92, 907, 626}));

  helper.app->screenInput("click", r.L, r.T);
  helper.app->screenInput("right", r.R - 1, r.B - 1);
  helper.app->screenInput("down", r.L + (r.R - r.L - 1) / 2, r.T);
  helper.app->screenInput("click", r.R, r.T);  // just outside: ignored
  helper.app->action(idSendText);  // an empty text field sends nothing
  helper.controls.type(idText, "hallo wereld");
  EXPECT_TRUE(helper.app->enterPressed(idText));
  EXPECT_EQ(helper.controls.text(idText), "");
  helper.app->action(idEnter);
  helper.app->action(idBackspace);
  ASSERT_TRUE(d.until([&] { return shared.input.events().size() >= 6; }));
  d.runFor(50ms);
  const auto events = shared.input.events();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].Kind, "click");
  EXPECT_EQ(events[0].X, 0.0);
  EXPECT_EQ(events[0].Y, 0.0);
  EXPECT_EQ(events[1].Kind, "right");
  EXPECT_EQ(events[1].X, 1.0);
  EXPECT_EQ(events[1].Y, 1.0);
  EXPECT_EQ(events[2].Kind, "down");
  EXPECT_DOUBLE_EQ(events[2].X, 426.0 / 853.0);
  EXPECT_EQ(events[3].Kind, "text");
  EXPECT_EQ(events[3].Text, "hallo wereld");
  EXPECT_EQ(events[4].Kind, "enter");
  EXPECT_EQ(events[5].Kind, "backspace");

  helper.app->action(idStop);
  EXPECT_EQ(helper.state().screen, screenHome);
  EXPECT_EQ(helper.state().statusLine, "Sessie gestopt.");
  ASSERT_TRUE(d.until([&] { return shared.state().screen == screenHome; }));
  EXPECT_EQ(shared.state().statusLine, "De gedeelde sessie is beëindigd.");
  d.runFor(100ms);
  EXPECT_EQ(helper.state().statusLine, "Sessie gestopt.");  // no second message
}

// A helper viewing and controlling the shared pc.
class Connected : public ::testing::Test {
 protected:
  void SetUp() override { connectWithControl(d, shared, helper); }
  Driver d;
  Side& shared = d.add();
  Side& helper = d.add();
};

TEST_F(Connected, StopOnTheSharedSideBringsBothHome) {

  shared.app->action(idStop);
  EXPECT_EQ(shared.state().screen, screenHome);
  EXPECT_EQ(shared.state().statusLine, "Sessie gestopt.");
  EXPECT_EQ(shared.controls.text(idShowCode), "");
  ASSERT_TRUE(d.until([&] { return helper.state().screen == screenHome; }));
  // The stopped host no longer listens: the next frame request finds nobody.
  EXPECT_EQ(helper.state().statusLine,
            "Verbinding beëindigd. De andere pc is niet bereikbaar. Controleer het gekozen netwerkadres, de VPN en de "
            "Windows-firewall op het privénetwerk.");
  d.runFor(100ms);
  EXPECT_EQ(shared.state().statusLine, "Sessie gestopt.");  // its own stop posts nothing visible
}

TEST(OneTimeHelp, AHelperIsToldOnceThatThePersonThereSeesARedFrame) {
  Driver d;
  Side& shared = d.add(fastAppTimings(), {}, {}, "Testpc", {}, std::make_shared<OwnLayer>());
  Side& helper = d.add();
  shareAndAsk(d, shared, helper, false);
  shared.app->action(idAllow);
  ASSERT_TRUE(d.until([&] { return helper.state().lastFrame != nullptr && shared.state().connected; }));
  EXPECT_EQ(helper.state().statusLine, "Verbonden  •  Alleen meekijken  •  De ander ziet een rode rand");
  EXPECT_TRUE(helper.paint().labelWith(helper.state().statusLine));
}

// The shared pc's pointer drawn by the helper's window: where it is on the picture, and
// a move of it alone reaches the window without a new picture.
TEST(OneTimeHelp, ThePointerMovesOverThePictureTheHelperHolds) {
  std::atomic<int> x = 30;
  PointerSource pointer{[&] { return PointerLook{true, x.load(), 40, 1}; },
                        [](std::uint64_t) -> std::optional<PointerShape> {
                          return PointerShape{12, 12, 0, 0, std::vector<std::uint8_t>(12 * 12 * 4, 0xFF)};
                        }};
  Driver d;
  Side& shared = d.add(fastAppTimings(), {}, {}, "Testpc", {}, {}, pointer);
  Side& helper = d.add();
  connectWithControl(d, shared, helper);
  ASSERT_TRUE(d.until([&] { return helper.state().remotePointer.has_value(); }));
  EXPECT_EQ(helper.state().remotePointer->x, 30);
  EXPECT_EQ(helper.state().remotePointer->y, 40);
  const auto picture = helper.state().lastFrame;
  x = 300;
  ASSERT_TRUE(d.until([&] { return helper.state().remotePointer && helper.state().remotePointer->x == 300; }));
  EXPECT_EQ(helper.state().lastFrame, picture);
  const auto painted = helper.paint();
  EXPECT_EQ(std::ranges::count_if(painted.commands, [](const Command& c) { return std::holds_alternative<PointerCommand>(c); }),
            1);
}

TEST(OneTimeHelp, ViewOnlySendsNothing) {
  Driver d;
  Side& shared = d.add();
  Side& helper = d.add();
  shareAndAsk(d, shared, helper, false);
  shared.app->action(idAllow);
  ASSERT_TRUE(d.until([&] { return helper.state().lastFrame != nullptr && shared.state().connected; }));
  EXPECT_EQ(helper.state().statusLine, "Verbonden  •  Alleen meekijken");
  for (int id : {idText, idSendText, idEnter, idBackspace}) EXPECT_FALSE(helper.controls.visible(id)) << id;
  helper.paint();
  const rect r = helper.state().frameRect;
  EXPECT_EQ(r.B - r.T, 534);  // the 534 high area above the view buttons holds the picture: 854 x 534
  // A click points instead, since this host offers pointing; a right click and a wheel turn do nothing.
  EXPECT_TRUE(helper.state().activeViewer->offered("point"));
  helper.app->screenInput("right", r.L + 10, r.T + 10);
  helper.app->screenInput("down", r.L + 10, r.T + 10);
  helper.app->screenInput("click", r.L + 10, r.T + 10);
  helper.app->action(idEnter);
  ASSERT_TRUE(d.until([&] { return !shared.pointer.points().empty(); }));
  auto picture = shared.paint();
  EXPECT_TRUE(picture.labelWith("De helper kan je scherm bekijken."));
  auto countdown = std::find_if(picture.commands.begin(), picture.commands.end(), [](const Command& c) {
    auto* l = std::get_if<LabelCommand>(&c);
    return l && l->text.starts_with("Resterende tijd  ");
  });
  EXPECT_NE(countdown, picture.commands.end());
  const int before = shared.window.invalidations;
  shared.app->tick();
  EXPECT_EQ(shared.window.invalidations, before + 1);  // the countdown moves every second
  d.runFor(100ms);
  EXPECT_TRUE(shared.input.events().empty());
  const auto points = shared.pointer.points();
  ASSERT_EQ(points.size(), 1u);
  EXPECT_DOUBLE_EQ(points[0].first, 10.0 / double(r.R - r.L - 1));
  EXPECT_DOUBLE_EQ(points[0].second, 10.0 / double(r.B - r.T - 1));
  EXPECT_EQ(helper.state().statusLine, "Verbonden  •  Alleen meekijken");
}

// The frame appears with the helper's address and rights once "Verbonden met " shows;
// its "Stoppen" ends the session as "Sessie stoppen" does, and the session goes into the
// history as stopped here.
TEST_F(Connected, PresenceFrameShowsTheHelperAndItsStopEndsTheSession) {
  shared.app->tick();
  ASSERT_FALSE(shared.window.presences.empty());
  const Presence shown = shared.window.presences.back();
  EXPECT_TRUE(shown.shown);
  EXPECT_EQ(shown.text, "127.0.0.1 bedient deze pc");
  EXPECT_EQ(shown.colour, 0xDC0030u);  // the program's red, as the Wine run looks for it on the screen
  EXPECT_FALSE(shown.timeLeft.empty());
  EXPECT_TRUE(helper.window.presences.empty());  // the helper's own screen has no frame
  // On record from the join, open until it ends.
  const auto running = shared.deviceVault->snapshot().History;
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].End, "open");

  shared.app->action(idStopPresence);
  EXPECT_EQ(shared.state().screen, screenHome);
  EXPECT_EQ(shared.state().statusLine, "Sessie gestopt.");
  EXPECT_FALSE(shared.window.presences.back().shown);
  ASSERT_TRUE(d.until([&] { return helper.state().screen == screenHome; }));
  EXPECT_TRUE(helper.state().statusLine.starts_with("Verbinding beëindigd. ")) << helper.state().statusLine;

  const auto history = shared.deviceVault->snapshot().History;
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].Helper, "127.0.0.1");
  EXPECT_FALSE(history[0].Permanent);
  EXPECT_TRUE(history[0].Control);
  EXPECT_EQ(history[0].End, "stopped");
  EXPECT_GT(history[0].Started, 1700000000);
  EXPECT_LE(history[0].Started, history[0].Ended);
  EXPECT_TRUE(helper.deviceVault->snapshot().History.empty());
}

// A helper that joins and leaves between two ticks: the person at this pc was shown the
// frame, and the history keeps the session.
TEST(OneTimeHelp, ASessionShorterThanATickIsShownAndRecorded) {
  Driver d;
  d.ticking = false;
  Side& shared = d.add();
  shared.controls.select(idMode, 1);
  shared.app->action(idShare);
  auto invite = parseInvite(shared.controls.text(idShowCode));
  ASSERT_TRUE(invite);
  std::atomic<bool> left = false;
  std::thread helper([&] {
    auto v = dial(Context(), invite->Address, invite->Fingerprint, invite->Secret);
    if (v) (*v)->leave();
    left = true;
  });
  ASSERT_TRUE(d.until([&] { return shared.state().pendingQuestion != nullptr || left; }));
  shared.app->action(idAllow);
  const bool recorded = d.until([&] {
    const auto history = shared.deviceVault->snapshot().History;
    return left && !history.empty() && history.back().End != "open";
  });
  helper.join();
  ASSERT_TRUE(recorded);
  const auto history = shared.deviceVault->snapshot().History;
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].End, "left");
  EXPECT_EQ(history[0].Helper, "127.0.0.1");
  const auto& shown = shared.window.presences;
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.front().text, "127.0.0.1 bedient deze pc");
  EXPECT_FALSE(shown.back().shown);
}

// A watching helper whose session runs out of time: the history says so.
TEST(OneTimeHelp, HistoryTellsThatAViewOnlySessionRanOutOfTime) {
  AppTimings timings = fastAppTimings();
  timings.host.lifetime = 4s;
  Driver d;
  Side& shared = d.add(timings);
  Side& helper = d.add();
  shareAndAsk(d, shared, helper, false);
  shared.app->action(idAllow);
  ASSERT_TRUE(d.until([&] { return shared.state().connected; }));
  shared.app->tick();
  EXPECT_EQ(shared.window.presences.back().text, "127.0.0.1 kijkt mee");
  ASSERT_TRUE(d.until([&] { return shared.state().screen == screenHome; }, 10s));
  EXPECT_FALSE(shared.window.presences.back().shown);
  const auto history = shared.deviceVault->snapshot().History;
  ASSERT_EQ(history.size(), 1u);
  EXPECT_FALSE(history[0].Control);
  EXPECT_EQ(history[0].End, "limit");
}

// The two endings that come from the helper's side: it leaves, or it is heard no more (its
// program killed, its pc gone from the network) until the host's idle limit. The helper
// here is a bare viewer that asks for frames until the frame shows, and then stops asking
// without leaving.
TEST(OneTimeHelp, HistoryTellsWhetherTheHelperLeftOrWasLost) {
  const struct {
    const char* what;
    bool leaves;
    std::chrono::milliseconds idleLimit;
    std::string_view end;
    const char* line;  // the end of the history screen's line
  } cases[] = {
      {"the helper leaves", true, 10s, "left", " · 127.0.0.1 · bedienen · gestopt door helper"},
      {"the helper is heard no more", false, 1s, "lost", " · 127.0.0.1 · bedienen · niet meer bereikbaar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppTimings timings = fastAppTimings();
    timings.host.idleLimit = c.idleLimit;
    Driver d;
    Side& shared = d.add(timings);
    shared.controls.select(idMode, 1);
    shared.app->action(idShare);
    const auto invite = parseInvite(shared.controls.text(idShowCode));
    ASSERT_TRUE(invite) << invite.error().text();
    auto joining = std::async(std::launch::async,
                              [&] { return dial(Context(), invite->Address, invite->Fingerprint, invite->Secret); });
    ASSERT_TRUE(d.until([&] { return shared.state().pendingQuestion != nullptr; }));
    shared.app->action(idAllow);
    auto helper = joining.get();
    ASSERT_TRUE(helper) << helper.error().text();
    {
      std::jthread asking([&, viewing = *helper](const std::stop_token& stop) {
        while (!stop.stop_requested() && viewing->refresh(Context())) std::this_thread::sleep_for(20ms);
      });
      shared.app->tick();
      ASSERT_FALSE(shared.window.presences.empty());
      ASSERT_TRUE(shared.window.presences.back().shown);
    }

    if (c.leaves) (*helper)->leave();
    ASSERT_TRUE(d.until([&] { return shared.state().screen == screenHome; }));
    EXPECT_EQ(shared.state().statusLine, "De gedeelde sessie is beëindigd.");
    EXPECT_FALSE(shared.window.presences.back().shown);
    const auto history = shared.deviceVault->snapshot().History;
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].End, c.end);
    shared.app->action(idHistory);
    ASSERT_EQ(shared.controls[idHistoryList].items.size(), 1u);
    EXPECT_TRUE(shared.controls[idHistoryList].items[0].ends_with(c.line)) << shared.controls[idHistoryList].items[0];
  }
}

// Closing the helper's window tells the shared pc that the helper leaves.
TEST_F(Connected, ClosingTheViewingWindowLeaves) {
  helper.app->close();
  ASSERT_TRUE(d.until([&] { return shared.state().screen == screenHome; }));
  EXPECT_EQ(shared.state().statusLine, "De gedeelde sessie is beëindigd.");
}

// Closing the shared pc's window stops its session; the helper falls back home.
TEST_F(Connected, ClosingTheSharedWindowStops) {
  shared.app->close();
  EXPECT_TRUE(shared.state().activeHost->closed());
  ASSERT_TRUE(d.until([&] { return helper.state().screen == screenHome; }));
  EXPECT_TRUE(helper.state().statusLine.starts_with("Verbinding beëindigd. ")) << helper.state().statusLine;
}

}  // namespace
}  // namespace kolibrant::apptest
