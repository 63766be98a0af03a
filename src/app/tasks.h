#pragma once

// Background tasks of the application: connecting, the frame loop, the input sender and
// leaving. A handle is cheap to copy, so a task may start further tasks; `waitAll` lets
// the application end only after every task has ended.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace kolibrant::app {

class Tasks {
 public:
  // Runs `task` on a thread of its own. Any thread.
  void spawn(std::function<void()> task) const;
  // Waits until every task started so far has ended.
  void waitAll() const;
  [[nodiscard]] std::size_t running() const;

 private:
  struct State {
    mutable std::mutex mu;
    std::condition_variable ended;
    std::size_t running = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kolibrant::app
