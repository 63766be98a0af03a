#include "app/core/ui_queue.h"

#include "net/runtime.h"

namespace kolibrant::app {

UiQueue::UiQueue(std::function<void()> wake, std::thread::id uiThread)
    : wake_(std::move(wake)), uiThread_(uiThread) {}

bool UiQueue::put(std::function<void()> closure) {
  std::unique_lock lock(mu_);
  if (std::this_thread::get_id() != uiThread_ && !runtime::onRuntimeThread()) {
    room_.wait(lock, [&] { return closed_ || closures_.size() < capacity; });
  }
  if (closed_) return false;
  closures_.push_back(std::move(closure));
  // Woken under the lock, so that `close` cannot finish while a wake is under way and
  // the window it reaches is gone.
  if (wake_) wake_();
  return true;
}

std::function<void()> UiQueue::take() {
  std::function<void()> closure;
  {
    std::lock_guard lock(mu_);
    if (closures_.empty()) return closure;
    closure = std::move(closures_.front());
    closures_.pop_front();
  }
  room_.notify_one();
  return closure;
}

void UiQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    dropped.swap(closures_);
  }
  room_.notify_all();
}

std::size_t UiQueue::size() const {
  std::lock_guard lock(mu_);
  return closures_.size();
}

}  // namespace kolibrant::app
