// The application's fences between its threads: the network never waits for a stalled
// UI, a result dropped at the end still releases what it carries, and a background task
// that cannot start or that throws is told to the user instead of hanging or ending the
// program.

#include <gtest/gtest.h>

#include <future>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/harness.h"
#include "app/look/screens.h"
#include "app/one_time/flows.h"

namespace kolibrant::apptest {
namespace {

// Waits, without running anything queued, until the window was woken `count` times.
bool wokenAtLeast(const RecordingWindow& window, int count, std::chrono::milliseconds timeout = 10s) {
  for (auto until = Clock::now() + timeout; window.wakes < count;) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A UI with no application around it, as the flows see it.
struct Bare {
  Bare() : window(wakes), ui(controls, window, 96, LocalScreen{}, fastAppTimings()) { createControls(ui); }
  ~Bare() {
    ui.queue->close();
    ui.tasks.waitAll();
  }
  void runQueued() {
    while (auto closure = ui.queue->take()) closure();
  }

  WakeSignal wakes;
  RecordingControls controls;
  RecordingWindow window;
  Ui ui;
};

}  // namespace

// A shared session ends by its own timer while the UI thread is stalled behind a full
// queue: the io thread hands the end over without waiting for room, so every other
// connection goes on (an unrelated server still closes at once), and the home screen
// follows as soon as the UI thread runs again.
TEST(Fences, AHostEndingWhileTheUiIsStalledNeverHoldsUpTheNetwork) {
  Driver d;
  AppTimings shortLife = fastAppTimings();
  shortLife.host.lifetime = 300ms;
  Side& shared = d.add(shortLife);
  shared.controls.select(idMode, 1);
  shared.app->action(idShare);
  ASSERT_EQ(shared.state().screen, screenShare) << shared.state().statusLine;
  auto other = HttpsServer::start(
      "127.0.0.1", 0, testing::testCertificate().certificate, ServerLimits{},
      [](ServerRequest&) { return ServerResponse::empty(204); }, {});
  ASSERT_TRUE(other);

  const int before = shared.window.wakes;
  const int full = static_cast<int>(UiQueue::capacity);
  for (int i = 0; i < full; ++i) shared.app->post([] {});
  // The end of the session is one closure more than the queue has room for.
  EXPECT_TRUE(wokenAtLeast(shared.window, before + full + 1, 5s));
  auto closing = std::async(std::launch::async, [&] { (*other)->close(); });
  EXPECT_EQ(closing.wait_for(1s), std::future_status::ready);

  ASSERT_TRUE(d.until([&] { return shared.state().screen == screenHome; }));
  EXPECT_EQ(shared.state().statusLine, "De gedeelde sessie is beëindigd.");
  closing.wait();
}

// The window closed while a connect task finished: its result is queued but never runs,
// and the application's end drops it. The viewer it carries still leaves the other pc,
// which would otherwise keep a connected session until its idle limit.
TEST(Fences, AJoinedViewerWhoseResultIsDroppedUnrunStillLeaves) {
  testing::StopCounter stopped;
  HostTimings patient = testing::fastTimings();
  patient.idleLimit = 60s;  // only a /leave ends it within the test
  auto h = testing::startHost({.onStop = stopped.function(), .timings = patient});
  ASSERT_TRUE(h);
  const Invite invite = h->invite();
  {
    Bare bare;
    connectUsing(
        bare.ui,
        [invite](const Context&) { return dial(Context(), invite.Address, invite.Fingerprint, invite.Secret); },
        "Wachten tot de andere persoon je toelaat…");
    ASSERT_TRUE(wokenAtLeast(bare.window, 1));  // the joined viewer waits in the queue
  }  // the end: the queue closes, dropping the closure, and the tasks are waited for
  EXPECT_TRUE(stopped.waitFor(5s));
  EXPECT_EQ(stopped.count(), 1);
}

// No thread can be made for the connect task: nothing counts as running (so the
// application's end does not wait forever) and the user reads why on the home screen.
TEST(Fences, ATaskWithoutAThreadIsToldAndNotCounted) {
  Bare bare;
  bare.ui.tasks = Tasks([](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  connectUsing(
      bare.ui,
      [](const Context&) -> Result<std::shared_ptr<viewer>> {
        ADD_FAILURE() << "ran without a thread";
        return fail("niet bedoeld");
      },
      "Wachten tot de andere persoon je toelaat…");
  EXPECT_EQ(bare.ui.tasks.running(), 0u);
  bare.runQueued();
  EXPECT_EQ(bare.ui.state.screen, screenHome);
  EXPECT_EQ(bare.ui.state.statusLine,
            "Windows kon geen nieuwe taak starten. Sluit andere programma's en probeer opnieuw.");
}

// A connect task throws: the program goes on, the helper is home with a clear text, and
// the task no longer counts.
TEST(Fences, ATaskThatThrowsIsToldAndTheProgramGoesOn) {
  struct Case {
    std::function<void()> raise;
    std::string text;
  };
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, "Te weinig geheugen vrij. Sluit andere programma's en probeer opnieuw."},
      {[] { throw std::runtime_error("kapot"); }, "Er ging onverwacht iets mis. Probeer het opnieuw."},
  };
  for (const Case& c : cases) {
    Bare bare;
    connectUsing(
        bare.ui,
        [raise = c.raise](const Context&) -> Result<std::shared_ptr<viewer>> {
          raise();
          return fail("niet bereikt");
        },
        "Wachten tot de andere persoon je toelaat…");
    ASSERT_TRUE(wokenAtLeast(bare.window, 1)) << c.text;
    bare.ui.tasks.waitAll();
    bare.runQueued();
    EXPECT_EQ(bare.ui.state.screen, screenHome) << c.text;
    EXPECT_EQ(bare.ui.state.statusLine, c.text);
  }
}

}  // namespace kolibrant::apptest
