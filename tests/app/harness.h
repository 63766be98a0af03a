#pragma once

// Application instances on the test thread, each with recording ports, a synthetic
// screen and an input recorder, and a driver that runs their posted closures, as the
// message loop would, until a condition holds.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "doubles.h"
#include "session/fixtures.h"

namespace kolibrant::apptest {

using namespace std::chrono_literals;

// The product's durations cut down; the ones a test waits for are shortened further by
// the test itself.
AppTimings fastAppTimings();

struct Side {
  // Without `input`, the side's recorder takes the input.
  Side(WakeSignal& wakes, AppTimings timings, captureFunction capture, inputFunction input);
  ~Side();

  [[nodiscard]] const UiState& state() const { return app->state(); }
  // Paints the current screen into a fresh canvas, as WM_PAINT does.
  RecordingCanvas paint();
  // Runs the closures posted so far; gives whether any ran.
  bool runPosted();

  RecordingControls controls;
  RecordingWindow window;
  testing::InputRecorder input;
  std::unique_ptr<Application> app;
  int ran = 0;
};

class Driver {
 public:
  // A new application, laid out at 960 x 700 pixels at 96 dpi, on the home screen.
  Side& add(AppTimings timings = fastAppTimings(), captureFunction capture = {}, inputFunction input = {});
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

// A picture of w x h from the synthetic desktop, as a capture function.
captureFunction syntheticCapture(int w, int h);

}  // namespace kolibrant::apptest
