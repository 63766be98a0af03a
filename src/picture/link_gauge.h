#pragma once

#include <array>
#include <chrono>
#include <cstddef>

#include "picture/frame_tiles.h"

namespace kolibrant {

// What one frame answer cost the viewer.
struct AnswerCost {
  std::size_t bytes = 0;                // of its body
  std::chrono::microseconds took{0};    // from the request leaving until the body was in
  std::chrono::microseconds hostCost{0};  // the host's own part of it, 0 when not reported
  double share = 0;                     // the part of the screen it carried, 0..1
  int lighter = 0;                      // the step it took, as the host named it
  long long pixels = 0;                 // of the whole frame; 0 when not known
};

// The viewer's guess at its link: how long a whole frame would take to arrive, and from
// that the lighter step to ask for. Past `budget` for a whole frame it asks for the least
// light step that fits at once; it steps back one step at a time, only once a whole frame
// of the step back would take at most half the budget, so that it does not swing back and
// forth on the edge. Answers too small to tell a link's speed from its delay only teach
// it the delay. What the screen has weighed so far says little of what it will: a calm
// desktop weighs a fraction of a busy screen, and the first busy one would then take
// seconds on a slow link. So a whole frame is taken to weigh at least what a busy screen
// of its size does. Plain arithmetic on what it is given: no clock of its own.
class LinkGauge {
 public:
  explicit LinkGauge(std::chrono::microseconds budget) : budget_(budget) {}
  // Takes the cost of one answer; gives the step to ask for next.
  int take(const AnswerCost& answer);
  [[nodiscard]] int step() const { return step_; }

 private:
  // Seconds a whole frame of `step` would take, below zero when there is nothing to go by.
  [[nodiscard]] double wholeSeconds(int step) const;

  std::chrono::microseconds budget_;
  int step_ = 0;
  double delay_ = -1;  // seconds an answer takes beyond its bytes; below zero until known
  double rate_ = 0;    // bytes a second; 0 until known
  long long pixels_ = 0;  // of the whole frame; 0 until known
  std::array<double, maxLighter + 1> wholeBytes_{};  // of a whole frame at each step, 0 until seen
};

}  // namespace kolibrant
