/*
 * Runs whole applications, or a bare UI, on the test thread with recording ports around them.
 * Posted closures wait until a test drives them: the window counts wakes, and `Driver::until`
 * turns that count into `runQueued` calls for each side. The sides of one driver share one wake
 * signal, so a single wait serves both ends of a session. A vault that cannot be loaded throws,
 * while a viewer that cannot join adds a test failure and leaves `remote` null.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/look/screens.h"
#include "app/remembered/remembered.h"
#include "synthetic_screen.h"
#include "trust/permanent_host.h"
#include "trust/vault.h"

namespace kolibrant::apptest {

AppTimings fastAppTimings() {
  AppTimings t;
  t.framePause = 20ms;
  t.host = testing::fastTimings();
  t.host.approvalWait = 20s;
  t.permanent.question = 20s;
  t.permanent.unjoined = 20s;
  t.permanent.server.idleTimeout = 2s;
  // Copied after `approvalWait` is set, so permanent sessions get the 20 s wait too.
  t.permanent.session = t.host;
  t.permanentPort = 0;  // the system picks, so that tests never meet on the fixed port
  t.permanentRetry = 50ms;
  return t;
}

captureFunction syntheticCapture(int w, int h) {
  // Drawn once and shared by every copy of the function; each call hands out its own copy of the
  // image.
  auto picture = std::make_shared<const Image>(testing::syntheticScreen(w, h));
  return [picture] { return Result<Image>(*picture); };
}

startupFunction StartupSwitch::function() {
  // Holds `this`, so the switch must outlive the function. The call is recorded before `fail` is
  // looked at, so refused calls count too.
  return [this](bool enabled) -> Status {
    calls.push_back(enabled);
    if (fail) return kolibrant::fail("Toegang geweigerd.");
    return {};
  };
}

Side::Side(WakeSignal& wakes, AppTimings timings, captureFunction capture, inputFunction inject,
           const std::string& pcName, monitorsFunction monitors, std::shared_ptr<OwnLayer> ownLayer,
           PointerSource mousePointer)
    : window(wakes) {
  if (!inject) inject = input.function();
  auto loaded = storage.load(folder.path() / "device.dat", pcName);
  if (!loaded) throw std::runtime_error(loaded.error().text());
  deviceVault = *loaded;
  app = std::make_unique<Application>(controls, window, deviceVault, 96, std::vector<std::string>{"127.0.0.1"},
                                      LocalScreen{std::move(capture), std::move(inject), pointer.function(), std::move(monitors),
                                                  std::move(ownLayer), std::move(mousePointer)}, timings,
                                      startup.function());
  app->createControls();
  app->clientSize(960, 700);
}

Side::~Side() { app.reset(); }

RecordingCanvas Side::paint() {
  RecordingCanvas canvas;
  app->paint(canvas);
  return canvas;
}

bool Side::runPosted() {
  bool any = false;
  // A closure that posts again raises the limit while the loop runs: with 3 run and 5 wakes it
  // makes two `runQueued` calls, or three if one of them posts.
  while (ran < window.wakes) {
    ++ran;
    app->runQueued();
    any = true;
  }
  return any;
}

Side& Driver::add(AppTimings timings, captureFunction capture, inputFunction input, const std::string& pcName,
                  monitorsFunction monitors, std::shared_ptr<OwnLayer> ownLayer, PointerSource mousePointer) {
  if (!capture) capture = syntheticCapture(640, 400);
  sides_.push_back(std::make_unique<Side>(wakes_, timings, std::move(capture), std::move(input), pcName,
                                          std::move(monitors), std::move(ownLayer), std::move(mousePointer)));
  return *sides_.back();
}

bool Driver::until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Read before the closures run, so that a wake during this pass is newer than `seen` and does
    // not get slept through. The 10 ms cap lets the ticks, `done` and the deadline be looked at
    // again without any wake.
    const auto seen = wakes_.count();
    for (auto& side : sides_) {
      side->runPosted();
      if (ticking) side->app->tick();
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    wakes_.waitAfter(seen, 10ms);
  }
}

void Driver::runFor(std::chrono::milliseconds period) {
  until([] { return false; }, period);
}

Controlling::Controlling() : sharing(testing::startHost({.control = true})) {
  auto joined = dial(Context(), sharing->invite().Address, sharing->invite().Fingerprint, sharing->invite().Secret);
  if (joined) remote = *joined;
  else ADD_FAILURE() << joined.error().text();
}

PlainControlling::PlainControlling() {
  auto joined = dial(Context(), peer.address(), kolibrant::testing::testCertificate().fingerprint, "s");
  if (joined) remote = *joined;
  else ADD_FAILURE() << joined.error().text();
}

ScreenBench::ScreenBench(const std::function<void(deviceData&)>& prepare, LocalScreen screen, AppTimings timings)
    : window(wakes) {
  auto loaded = storage.load(folder.path() / "device.dat", "Kantoor-pc");
  if (!loaded) throw std::runtime_error(loaded.error().text());
  deviceVault = *loaded;
  if (prepare) {
    auto changed = deviceVault->update([&](deviceData& d) -> Status {
      prepare(d);
      return {};
    });
    if (!changed) throw std::runtime_error(changed.error().text());
  }
  ui = std::make_unique<Ui>(controls, window, 96, std::move(screen), timings);
  ui->state.localAddresses = {"127.0.0.1"};
  ui->state.deviceVault = deviceVault;
  ui->state.clientWidth = 960;
  ui->state.clientHeight = 700;
  createControls(*ui);
}

// The tasks are waited for here, in the body, while the window, the controls and the vault they
// may use still exist.
ScreenBench::~ScreenBench() {
  if (ui->state.permanent) ui->state.permanent->close();
  ui->state.permanent = nullptr;
  ui->queue->close();
  ui->tasks.waitAll();
}

RecordingCanvas ScreenBench::paint() {
  RecordingCanvas canvas;
  app::paint(*ui, canvas);
  return canvas;
}

void ScreenBench::show(Screen screen) {
  ui->state.screen = screen;
  layout(*ui);
}

void ScreenBench::change(const std::function<void(deviceData&)>& how) {
  // A fatal gtest check leaves only this function, so after a failed update the calling test goes
  // on with the old record.
  ASSERT_TRUE(deviceVault->update([&](deviceData& d) -> Status {
    how(d);
    return {};
  }));
}

}  // namespace kolibrant::apptest
