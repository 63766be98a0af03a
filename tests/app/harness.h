#pragma once

// Application instances on the test thread, each with recording ports, a synthetic
// screen and an input recorder, and a driver that runs their posted closures, as the
// message loop would, until a condition holds.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/core/ui.h"
#include "doubles.h"
#include "session/fixtures.h"
#include "session/scripted_peer.h"
#include "trust/support.h"

namespace kolibrant::apptest {

using namespace std::chrono_literals;

// The product's durations cut down; the ones a test waits for are shortened further by
// the test itself.
AppTimings fastAppTimings();

// The switch for the start at logon as a test sees it: every call recorded, failing on
// request.
struct StartupSwitch {
  std::vector<bool> calls;
  bool fail = false;
  startupFunction function();
};

struct Side {
  // Without `input`, the side's recorder takes the input. The side's device data lives
  // in a folder of its own, sealed with the test seal; its pc is called `pcName`; its
  // hosts offer `monitors` when given, and keep `ownLayer` out of their pictures.
  Side(WakeSignal& wakes, AppTimings timings, captureFunction capture, inputFunction input,
       const std::string& pcName = "Testpc", monitorsFunction monitors = {},
       std::shared_ptr<OwnLayer> ownLayer = {}, PointerSource mousePointer = {});
  ~Side();

  [[nodiscard]] const UiState& state() const { return app->state(); }
  // Paints the current screen into a fresh canvas, as WM_PAINT does.
  RecordingCanvas paint();
  // Runs the closures posted so far; gives whether any ran.
  bool runPosted();

  trusttest::TempFolder folder;
  trusttest::FakeStorage storage;  // its switches make the vault's writes fail
  std::shared_ptr<vault> deviceVault;
  StartupSwitch startup;
  RecordingControls controls;
  RecordingWindow window;
  testing::InputRecorder input;
  testing::PointRecorder pointer;  // where this pc was told to show a helper's pointing
  std::unique_ptr<Application> app;
  int ran = 0;
};

class Driver {
 public:
  // A new application, laid out at 960 x 700 pixels at 96 dpi, on the home screen.
  Side& add(AppTimings timings = fastAppTimings(), captureFunction capture = {}, inputFunction input = {},
            const std::string& pcName = "Testpc", monitorsFunction monitors = {},
            std::shared_ptr<OwnLayer> ownLayer = {}, PointerSource mousePointer = {});
  // The same with the product's own timings but a pc name.
  Side& add(const std::string& pcName) { return add(fastAppTimings(), {}, {}, pcName); }
  // Runs posted closures (and, with `ticking`, the one-second tick of every side) until
  // `done` holds or `timeout` passes; gives `done()`.
  bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s);
  // Runs what is posted for `period` without a condition.
  void runFor(std::chrono::milliseconds period);

  bool ticking = true;

 private:
  WakeSignal wakes_;
  std::vector<std::unique_ptr<Side>> sides_;
};

// A UI with its own device data ("Kantoor-pc") and no application around it, at 960 x 700
// units and 96 dpi, its controls made; `prepare` changes the record before the controls
// are made. For screens that a test sets up by hand.
struct ScreenBench {
  explicit ScreenBench(const std::function<void(deviceData&)>& prepare = {}, LocalScreen screen = {},
                       AppTimings timings = fastAppTimings());
  ~ScreenBench();
  ScreenBench(const ScreenBench&) = delete;
  ScreenBench& operator=(const ScreenBench&) = delete;
  RecordingCanvas paint();
  // Shows `screen` and lays it out.
  void show(Screen screen);
  void change(const std::function<void(deviceData&)>& how);

  trusttest::TempFolder folder;
  trusttest::FakeStorage storage;
  std::shared_ptr<vault> deviceVault;
  WakeSignal wakes;
  RecordingControls controls;
  RecordingWindow window;
  std::unique_ptr<Ui> ui;
};

// A viewer that may control: joined to a real host over loopback. The host lives as
// long as the viewer is needed.
struct Controlling {
  Controlling();
  std::shared_ptr<host> sharing;
  std::shared_ptr<viewer> remote;
};

// A viewer that may control, joined to a peer that offers nothing: a host that speaks
// only the plain protocol. The peer answers every later request with 200.
struct PlainControlling {
  PlainControlling();
  kolibrant::testing::ScriptedPeer peer{{kolibrant::testing::PeerStep::joined}};
  std::shared_ptr<viewer> remote;
};

// A picture of w x h from the synthetic desktop, as a capture function.
captureFunction syntheticCapture(int w, int h);

}  // namespace kolibrant::apptest
