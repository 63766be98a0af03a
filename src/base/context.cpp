/*
 * Implements cancellation as one shared state per context, with a list of callbacks to run when it
 * ends. A cancel, a passed deadline and a parent's end all go through ContextState::finish, which
 * wakes the waiters and then runs the callbacks. A child registers such a callback on its parent,
 * so an end travels down the tree but never up. Deadlines wait in one ordered queue served by a
 * single detached thread.
 */
#include "base/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kolibrant {
namespace detail {

struct ContextState {
  std::mutex mu;
  std::condition_variable cv;
  DoneReason reason = DoneReason::notDone;
  std::optional<Clock::time_point> deadline;
  std::map<std::uint64_t, std::function<void()>> callbacks;
  std::uint64_t nextId = 1;
  Subscription parentLink;

  // The first reason wins; later calls return without effect. The callbacks are moved out under
  // the lock and run after it is released, since they may call back into this context and the
  // mutex is not recursive.
  void finish(DoneReason why) {
    std::map<std::uint64_t, std::function<void()>> toRun;
    {
      std::lock_guard lock(mu);
      if (reason != DoneReason::notDone) return;
      reason = why;
      toRun.swap(callbacks);
    }
    cv.notify_all();
    for (auto& [id, callback] : toRun) callback();
  }
};

namespace {

// One process-wide thread ends contexts whose deadline has passed. It is never
// stopped: contexts may be used until the very end of the process.
class DeadlineScheduler {
 public:
  static DeadlineScheduler& instance() {
    // Allocated and never deleted, so the detached thread does not lose its mutex and queue when
    // static objects are destroyed at exit.
    static auto* scheduler = new DeadlineScheduler();
    return *scheduler;
  }

  void add(Clock::time_point when, const std::shared_ptr<ContextState>& state) {
    {
      std::lock_guard lock(mu_);
      entries_.emplace(when, state);
      if (!started_) {
        started_ = true;
        std::thread([this] { loop(); }).detach();
      }
    }
    // The new entry may be due before the one the thread is sleeping on, so it must look again.
    cv_.notify_one();
  }

 private:
  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (entries_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = entries_.begin();
      if (Clock::now() < first->first) {
        cv_.wait_until(lock, first->first);
        continue;
      }
      // The entry is copied out before the erase. The lock is dropped around finish because a
      // callback may create a context with a deadline, which locks mu_ in add.
      std::weak_ptr<ContextState> due = first->second;
      entries_.erase(first);
      lock.unlock();
      if (auto state = due.lock()) state->finish(DoneReason::deadlineExceeded);
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<Clock::time_point, std::weak_ptr<ContextState>> entries_;
  bool started_ = false;
};

}  // namespace
}  // namespace detail

using detail::ContextState;

Subscription::Subscription(Subscription&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // Drops the old registration first; otherwise its callback would stay registered with nobody
    // left to remove it.
    reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

// Does not wait for a callback that finish has already taken out and may be running on another
// thread. Ids start at 1, so 0 matches no callback.
void Subscription::reset() {
  if (auto state = state_.lock()) {
    std::lock_guard lock(state->mu);
    state->callbacks.erase(id_);
  }
  state_.reset();
  id_ = 0;
}

Context::Context() : state_(std::make_shared<ContextState>()) {}

Context Context::withCancel() const {
  auto child = std::make_shared<ContextState>();
  child->deadline = deadline();
  std::weak_ptr<ContextState> weakChild = child;
  // Both captures are weak: the parent must not keep its children alive, and a strong reference to
  // the parent inside its own callback list would be a cycle. The parent's end therefore reaches
  // the child only while something still holds the parent's state.
  child->parentLink = onDone([weakChild, parent = std::weak_ptr<ContextState>(state_)] {
    auto c = weakChild.lock();
    auto p = parent.lock();
    // Read without the parent's lock: the reason is set before callbacks run and does not change
    // again.
    if (c && p) c->finish(p->reason);
  });
  return Context(child);
}

Context Context::withDeadline(Clock::time_point when) const {
  Context child = withCancel();
  auto inherited = child.state_->deadline;
  // A child can only shorten the deadline. With 5 seconds left on the parent, asking for 10 keeps
  // the 5 and adds no queue entry.
  if (inherited && *inherited <= when) return child;
  child.state_->deadline = when;
  detail::DeadlineScheduler::instance().add(when, child.state_);
  return child;
}

Context Context::withTimeout(Clock::duration timeout) const {
  return withDeadline(Clock::now() + timeout);
}

void Context::cancel() const { state_->finish(DoneReason::cancelled); }

bool Context::done() const { return reason() != DoneReason::notDone; }

DoneReason Context::reason() const {
  std::lock_guard lock(state_->mu);
  return state_->reason;
}

std::optional<Clock::time_point> Context::deadline() const {
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

Error Context::error() const {
  // A context that is not done also yields the cancelled error, so check done() first.
  return reason() == DoneReason::deadlineExceeded ? timeoutError() : cancelledError();
}

Subscription Context::onDone(std::function<void()> callback) const {
  std::unique_lock lock(state_->mu);
  if (state_->reason != DoneReason::notDone) {
    // Unlocked first, as the callback may query this same context. The empty subscription returned
    // has nothing to unregister.
    lock.unlock();
    callback();
    return {};
  }
  auto id = state_->nextId++;
  state_->callbacks.emplace(id, std::move(callback));
  return Subscription(state_, id);
}

void Context::wait() const {
  std::unique_lock lock(state_->mu);
  state_->cv.wait(lock, [&] { return state_->reason != DoneReason::notDone; });
}

bool Context::waitFor(Clock::duration timeout) const {
  std::unique_lock lock(state_->mu);
  // On a time-out this returns the predicate's last value, so an end that coincides with it still
  // counts as done.
  return state_->cv.wait_for(lock, timeout, [&] { return state_->reason != DoneReason::notDone; });
}

Error timeoutError() { return Error("De wachttijd is verstreken.", ErrorKind::timeout); }
Error cancelledError() { return Error("De bewerking is afgebroken."); }

}  // namespace kolibrant
