// The one-time flows' other roads: refusal, no answer, stopping while waiting, a busy
// input queue, a host that ends by itself, codes and addresses that lead nowhere.

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/harness.h"
#include "app/look/screens.h"
#include "app/one_time/flows.h"
#include "net/address.h"

namespace kolibrant::apptest {
namespace {

const std::string unreachable =
    "De andere pc is niet bereikbaar. Controleer het gekozen netwerkadres, de VPN en de Windows-firewall op het "
    "privénetwerk.";
const std::string notAdmitted = "De andere pc heeft geen toestemming gegeven.";

void share(Side& side, bool control = true) {
  side.controls.select(idMode, control ? 1 : 0);
  side.app->action(idShare);
  ASSERT_EQ(side.state().screen, screenShare) << side.state().statusLine;
}

void connectTo(Side& helper, const Side& shared) {
  helper.controls.type(idCode, shared.controls.text(idShowCode));
  helper.app->action(idConnect);
  ASSERT_EQ(helper.state().screen, screenWait) << helper.state().statusLine;
}

TEST(Flows, RefusalSendsTheHelperHomeWithTheOtherPcsWords) {
  Driver d;
  Side& shared = d.add();
  Side& helper = d.add();
  share(shared);
  connectTo(helper, shared);
  ASSERT_TRUE(d.until([&] { return shared.state().pendingQuestion != nullptr; }));
  shared.app->action(idDeny);
  EXPECT_EQ(shared.state().statusLine, "Verzoek geweigerd. Wachten op een helper…");
  EXPECT_FALSE(shared.controls.visible(idAllow));
  ASSERT_TRUE(d.until([&] { return helper.state().screen == screenHome; }));
  EXPECT_EQ(helper.state().statusLine, notAdmitted);
  EXPECT_EQ(shared.state().screen, screenShare);  // still waiting for a helper
  EXPECT_TRUE(shared.controls.visible(idShowCode));
}

// A helper asking a pc whose question lasts `wait` instead of 40 seconds.
struct ShortQuestion {
  explicit ShortQuestion(std::chrono::milliseconds wait) {
    AppTimings timings = fastAppTimings();
    timings.host.approvalWait = wait;
    shared = &d.add(timings);
    helper = &d.add();
    share(*shared);
    connectTo(*helper, *shared);
    asked = d.until([&] { return shared->state().pendingQuestion != nullptr; });
  }
  Driver d;
  Side* shared;
  Side* helper;
  bool asked = false;
};

TEST(Flows, UnansweredQuestionIsWithdrawnAndRefused) {
  ShortQuestion q(300ms);
  ASSERT_TRUE(q.asked);
  Driver& d = q.d;
  Side& shared = *q.shared;
  Side& helper = *q.helper;
  ASSERT_TRUE(d.until([&] { return shared.state().pendingQuestion == nullptr; }));
  EXPECT_FALSE(shared.controls.visible(idAllow));
  EXPECT_EQ(shared.state().statusLine, "Wachten op een helper…");
  ASSERT_TRUE(d.until([&] { return helper.state().screen == screenHome; }));
  EXPECT_EQ(helper.state().statusLine, notAdmitted);
}

TEST(Flows, ToestaanAfterTheQuestionRanOutAnswersNo) {
  ShortQuestion q(200ms);
  ASSERT_TRUE(q.asked);
  Driver& d = q.d;
  Side& shared = *q.shared;
  Side& helper = *q.helper;
  // The question's time ends while nothing runs on the UI thread: the withdrawal waits.
  const Context asked = shared.state().pendingQuestion->ctx;
  ASSERT_TRUE(asked.waitFor(5s));
  shared.app->action(idAllow);
  EXPECT_EQ(shared.state().statusLine, "Verzoek geweigerd. Wachten op een helper…");
  ASSERT_TRUE(d.until([&] { return helper.state().screen == screenHome; }));
  EXPECT_EQ(helper.state().statusLine, notAdmitted);
}

TEST(Flows, StopWhileWaitingThenConnectAgainUsesOnlyTheSecond) {
  Driver d;
  Side& first = d.add();
  Side& second = d.add();
  Side& helper = d.add();
  share(first);
  share(second);
  connectTo(helper, first);
  ASSERT_TRUE(d.until([&] { return first.state().pendingQuestion != nullptr; }));
  helper.app->action(idStop);
  EXPECT_EQ(helper.state().screen, screenHome);
  EXPECT_EQ(helper.state().statusLine, "Sessie gestopt.");
  connectTo(helper, second);
  ASSERT_TRUE(d.until([&] { return second.state().pendingQuestion != nullptr; }));
  second.app->action(idAllow);
  ASSERT_TRUE(d.until([&] { return helper.state().lastFrame != nullptr; }));
  d.runFor(200ms);  // the first attempt's late result has long arrived and was dropped
  EXPECT_EQ(helper.state().screen, screenView);
  EXPECT_EQ(helper.state().statusLine, "Verbonden  •  Bediening toegestaan");
  // The first pc's join was abandoned: it admits nobody.
  EXPECT_TRUE(first.state().activeHost->peer().empty());
  EXPECT_EQ(second.state().activeHost->peer(), "127.0.0.1");
}

// A connect function that ignores its context, so that its viewer arrives after the
// user stopped: that late viewer must leave the other pc.
TEST(Flows, LateViewerOfAStoppedAttemptLeaves) {
  testing::StopCounter stopped;
  auto h = testing::startHost({.onStop = stopped.function()});
  ASSERT_TRUE(h);
  WakeSignal wakes;
  RecordingControls controls;
  RecordingWindow window(wakes);
  Ui ui(controls, window, 96, LocalScreen{}, fastAppTimings());
  createControls(ui);
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  const Invite invite = h->invite();
  connectUsing(
      ui,
      [opened, invite](const Context&) {
        opened.wait();
        return dial(Context(), invite.Address, invite.Fingerprint, invite.Secret);
      },
      "Wachten tot de andere persoon je toelaat…");
  EXPECT_EQ(ui.state.screen, screenWait);
  toHome(ui, "Sessie gestopt.");
  gate.set_value();
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!stopped.waitFor(10ms) && std::chrono::steady_clock::now() < end) {
    while (auto closure = ui.queue->take()) closure();
  }
  EXPECT_EQ(stopped.count(), 1);  // /leave reached the host
  // Nothing of the host outlives its owner: the stop after /leave held it only while
  // it ran.
  std::weak_ptr<host> gone = h;
  h.reset();
  for (auto until = std::chrono::steady_clock::now() + 5s; !gone.expired() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(ui.state.screen, screenHome);
  EXPECT_EQ(ui.state.activeViewer, nullptr);
  EXPECT_EQ(ui.state.statusLine, "Sessie gestopt.");
  ui.queue->close();
  ui.tasks.waitAll();
}

// A question whose host is not the current one (a callback that came before `newHost`
// returned finds its cell empty; an older host has another cell) is never shown, and
// counts as no once its request ends.
TEST(Flows, OnlyTheCurrentHostsQuestionIsShown) {
  WakeSignal wakes;
  RecordingControls controls;
  RecordingWindow window(wakes);
  Ui ui(controls, window, 96, LocalScreen{}, fastAppTimings());
  createControls(ui);
  auto current = testing::startHost({});
  ui.state.activeHost = current;
  for (auto cell : {std::make_shared<HostCell>(), std::make_shared<HostCell>(HostCell{testing::startHost({})})}) {
    Context request = Context().withCancel();
    const auto seen = wakes.count();
    auto answer = std::async(std::launch::async, [&] { return approveRequest(ui.queue, &ui, cell, request, "10.0.0.9"); });
    ASSERT_GT(wakes.waitAfter(seen, 5s), seen);  // the showing closure is queued
    while (auto closure = ui.queue->take()) closure();
    EXPECT_EQ(ui.state.pendingQuestion, nullptr);
    EXPECT_EQ(window.flashes, 0);
    request.cancel();
    EXPECT_FALSE(answer.get());
    while (auto closure = ui.queue->take()) closure();
  }
  // The current host's cell: shown, answered, withdrawn.
  auto cell = std::make_shared<HostCell>(HostCell{current});
  const auto seen = wakes.count();
  auto answer = std::async(std::launch::async, [&] { return approveRequest(ui.queue, &ui, cell, Context(), "10.0.0.9"); });
  ASSERT_GT(wakes.waitAfter(seen, 5s), seen);
  while (auto closure = ui.queue->take()) closure();
  ASSERT_NE(ui.state.pendingQuestion, nullptr);
  EXPECT_EQ(window.flashes, 1);
  answerQuestion(ui, true);
  EXPECT_TRUE(answer.get());
  ui.queue->close();
  ui.tasks.waitAll();
}

// The link is busy: the shared pc holds the first event until the test lets it go.
class BusyInput {
 public:
  inputFunction function() {
    return [this](const event& e) -> Status {
      std::unique_lock lock(mu_);
      ++inside_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return open_; });
      arrived_.push_back(e);
      return {};
    };
  }
  bool waitInside() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return inside_ > 0; });
  }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  std::size_t arrived() {
    std::lock_guard lock(mu_);
    return arrived_.size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int inside_ = 0;
  bool open_ = false;
  std::vector<event> arrived_;
};

// The queue holds `directQueueRoom` events while a request is on its way; one more is
// dropped, and the session goes on.
TEST(Flows, InputBeyondTheQueuesRoomIsDroppedWhileTheLinkIsBusy) {
  BusyInput busy;
  Driver d;
  AppTimings timings = fastAppTimings();
  timings.host.directEventsPerSecond = 100000;  // the host's own rate is another test's
  Side& shared = d.add(timings, {}, busy.function());
  Side& helper = d.add();
  share(shared);
  connectTo(helper, shared);
  ASSERT_TRUE(d.until([&] { return shared.state().pendingQuestion != nullptr; }));
  shared.app->action(idAllow);
  ASSERT_TRUE(d.until([&] { return helper.state().lastFrame != nullptr; }));

  helper.app->action(idEnter);  // taken by the sender, held by the busy link
  ASSERT_TRUE(busy.waitInside());
  for (std::size_t i = 0; i < directQueueRoom; ++i) helper.app->action(idBackspace);
  EXPECT_EQ(helper.state().statusLine, "Verbonden  •  Bediening toegestaan");
  helper.app->action(idBackspace);  // one more than the queue holds
  EXPECT_EQ(helper.state().statusLine, "Bediening is bezet. Probeer opnieuw.");
  EXPECT_EQ(helper.state().screen, screenView);

  busy.open();
  ASSERT_TRUE(d.until([&] { return busy.arrived() == directQueueRoom + 1; }));
  d.runFor(100ms);
  EXPECT_EQ(busy.arrived(), directQueueRoom + 1);
}

TEST(Flows, HostThatEndsByItselfBringsTheSharedPcHome) {
  Driver d;
  AppTimings shortLife = fastAppTimings();
  shortLife.host.lifetime = 300ms;
  Side& shared = d.add(shortLife);
  share(shared);
  ASSERT_TRUE(d.until([&] { return shared.state().screen == screenHome; }));
  EXPECT_EQ(shared.state().statusLine, "De gedeelde sessie is beëindigd.");
  EXPECT_EQ(shared.controls.text(idShowCode), "");
  EXPECT_EQ(shared.state().activeHost, nullptr);
}

TEST(Flows, CodeOfAPcThatIsGone) {
  Driver d;
  Side& shared = d.add();
  Side& helper = d.add();
  share(shared);
  const std::string code = shared.controls.text(idShowCode);
  shared.app->action(idStop);
  helper.controls.type(idCode, code);
  helper.app->action(idConnect);
  ASSERT_TRUE(d.until([&] { return helper.state().screen == screenHome; }));
  EXPECT_EQ(helper.state().statusLine, unreachable);
  EXPECT_EQ(helper.controls.text(idCode), code);  // kept for another try
}

// A private address that no interface of this pc has: the listener cannot bind (a bind
// sends nothing). Skipped on a machine that happens to have it.
TEST(Flows, AddressThatIsNotOnThisPc) {
  const std::string absent = "10.255.255.254";
  for (const auto& raw : interfaceAddresses()) {
    if (raw.bytes.size() == 4 && raw.bytes[0] == 10 && raw.bytes[1] == 255 && raw.bytes[2] == 255 &&
        raw.bytes[3] == 254) {
      GTEST_SKIP() << absent << " is on this pc";
    }
  }
  Driver d;
  Side& shared = d.add();
  shared.controls.type(idAddress, absent);
  shared.app->action(idShare);
  EXPECT_EQ(shared.state().screen, screenHome);
  EXPECT_EQ(shared.state().activeHost, nullptr);
  EXPECT_EQ(shared.state().statusLine, unreachable);
}

TEST(Flows, WhatTheHomeScreenRefusesBeforeAnyNetwork) {
  struct Case {
    int field;
    std::string typed;
    int button;
    std::string status;
  };
  const Case cases[] = {
      {idAddress, "  ", idShare,
       "Vul het IPv4-adres van je netwerk of VPN in, bijvoorbeeld het adres uit de Windows-netwerkinstellingen."},
      {idAddress, "8.8.8.8", idShare, "Selecteer eerst een lokaal IPv4-adres."},
      {idCode, "KL2/niet-goed", idConnect, "De sessiecode is ongeldig. Kopieer de volledige code van de andere pc."},
      {idCode, "", idConnect, "De sessiecode is ongeldig. Kopieer de volledige code van de andere pc."},
  };
  Driver d;
  Side& side = d.add();
  for (const Case& c : cases) {
    side.app->action(idStop);  // home, with a known status
    side.controls.type(c.field, c.typed);
    side.app->action(c.button);
    EXPECT_EQ(side.state().screen, screenHome) << c.typed;
    EXPECT_EQ(side.state().statusLine, c.status) << c.typed;
  }
}

}  // namespace
}  // namespace kolibrant::apptest
