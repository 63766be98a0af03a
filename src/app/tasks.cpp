#include "app/tasks.h"

#include <thread>

namespace kolibrant::app {

void Tasks::spawn(std::function<void()> task) const {
  {
    std::lock_guard lock(state_->mu);
    ++state_->running;
  }
  std::thread([state = state_, task = std::move(task)]() mutable {
    task();
    // What the task holds (a viewer, a queue) goes before it counts as ended, so nothing
    // of it outlives `waitAll`.
    task = nullptr;
    std::lock_guard lock(state->mu);
    --state->running;
    state->ended.notify_all();
  }).detach();
}

void Tasks::waitAll() const {
  std::unique_lock lock(state_->mu);
  state_->ended.wait(lock, [&] { return state_->running == 0; });
}

std::size_t Tasks::running() const {
  std::lock_guard lock(state_->mu);
  return state_->running;
}

}  // namespace kolibrant::app
