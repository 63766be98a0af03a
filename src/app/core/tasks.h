#pragma once

// Background tasks of the application: connecting, the frame loop, the input sender and
// leaving. A handle is cheap to copy, so a task may start further tasks; `waitAll` lets
// the application end only after every task has ended.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "base/error.h"

namespace kolibrant::app {

class Tasks {
 public:
  // Told, with a Dutch text for the user, that a task could not start or threw: on the
  // task's own thread, or on the caller's of `spawn` when no thread could be made.
  using Failed = std::function<void(const Error&)>;
  // Starts a thread that runs `body`, or throws as std::thread does when none can be
  // made. The program uses a detached std::thread; tests hand in one that fails.
  using Starter = std::function<void(std::function<void()> body)>;

  Tasks();
  explicit Tasks(Starter starter);

  // Runs `task` on a thread of its own. Any thread. The task counts as running only once
  // its thread exists; whatever it throws ends it and goes to `failed` (ignored when
  // empty), so the program goes on.
  void spawn(std::function<void()> task, Failed failed = {}) const;
  // Waits until every task started so far has ended.
  void waitAll() const;
  [[nodiscard]] std::size_t running() const;

 private:
  struct State {
    explicit State(Starter starter) : starter(std::move(starter)) {}
    const Starter starter;
    mutable std::mutex mu;
    std::condition_variable ended;
    std::size_t running = 0;
  };
  void countOut() const;
  std::shared_ptr<State> state_;
};

}  // namespace kolibrant::app
