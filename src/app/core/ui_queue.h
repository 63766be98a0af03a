#pragma once

// The closures waiting for the UI thread. Shared by the application and every background
// task that posts, so that a task may outlive the application: once closed, the queue
// drops what it gets and wakes nobody.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kolibrant::app {

class UiQueue {
 public:
  static constexpr std::size_t capacity = 64;

  // `wake` asks the UI thread to run one closure; it is called once per accepted closure.
  UiQueue(std::function<void()> wake, std::thread::id uiThread);

  // Queues the closure and wakes the UI thread. A background task waits while `capacity`
  // closures wait. The UI thread never does (it could never make room), and neither does
  // the network runtime (its io thread and blocking pool), which the UI thread may be
  // waiting for; so the queue may briefly hold more. False when dropped because the queue
  // is closed; a closure dropped unrun is destroyed, so what it holds is released as its
  // destructors say.
  bool put(std::function<void()> closure);
  // The oldest closure, or an empty function.
  std::function<void()> take();
  // Drops every waiting closure, releases waiting callers and refuses new closures.
  void close();
  [[nodiscard]] std::size_t size() const;

 private:
  const std::function<void()> wake_;
  const std::thread::id uiThread_;
  mutable std::mutex mu_;
  std::condition_variable room_;
  std::deque<std::function<void()>> closures_;
  bool closed_ = false;
};

}  // namespace kolibrant::app
