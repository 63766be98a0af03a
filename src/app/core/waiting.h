#pragma once

// Small hand-over points between the UI thread and background tasks. Each wait also ends
// when a context is done, so no task outlives the session it works for.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/context.h"
#include "session/event.h"

namespace kolibrant::app {

// A one-time signal: fired once, waited on by one task.
class Signal {
 public:
  void fire();
  // True when fired; false when `ctx` ended first.
  bool wait(const Context& ctx);

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool fired = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A wake-up for a timed wait: `poke` ends the wait that runs, or the next one when none
// runs, early. Any thread may poke; one task waits.
class Nudge {
 public:
  enum class Woken { elapsed, poked, done };
  void poke();
  // Waits until `until`, a poke or `ctx` done, and says which came first; a poke is used up.
  Woken waitUntil(const Context& ctx, Clock::time_point until);

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool poked = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The answer to one question: one slot, filled at most once; later answers are dropped,
// so the UI thread never waits on it.
class AnswerSlot {
 public:
  void put(bool answer);
  // The answer, or false when `ctx` ended first.
  bool wait(const Context& ctx);

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<bool> answer;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Input events from the UI thread to the input sender. The UI puts without waiting.
class InputQueue {
 public:
  explicit InputQueue(std::size_t capacity = 24) : capacity_(capacity) {}
  // False when the queue is full; the event is then dropped.
  bool tryPut(event e);
  // A pointer move: takes the place of a move still waiting at the end of the queue, so
  // only the newest position waits however slow the link; after any other event it is
  // queued as `tryPut` does.
  bool tryPutMove(event e);
  // The oldest event, or none once `ctx` is done.
  std::optional<event> take(const Context& ctx);
  // Waits for at least one event, then takes up to `most` in their order; empty once `ctx`
  // is done.
  std::vector<event> takeUpTo(const Context& ctx, std::size_t most);
  // Everything still waiting, in order, without waiting.
  std::vector<event> drain();
  [[nodiscard]] std::size_t size() const;

 private:
  struct State {
    mutable std::mutex mu;
    std::condition_variable cv;
    std::deque<event> events;
  };
  std::size_t capacity_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kolibrant::app
