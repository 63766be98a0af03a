/*
 * Blocks a background task until another thread has set something in shared state, or until the
 * task's context is done. Each setter changes the state under its mutex and notifies; each waiter
 * sleeps in `waitOrDone`, then locks again and reads the state afresh, because the lock was
 * released in between. When the context is done as well, a fired signal or a given answer still
 * counts, while the nudge and the input queue report the end first.
 */
#include "app/core/waiting.h"

#include <iterator>

namespace kolibrant::app {
namespace {

// Waits on `cv` until `ready()`, until `ctx` is done or until `until`. The done-callback
// is registered before the lock is taken: it runs at once on this thread when `ctx` is
// done already.
template <class State, class Ready>
void waitOrDone(const std::shared_ptr<State>& state, const Context& ctx, Ready ready,
                std::optional<Clock::time_point> until = std::nullopt) {
  // The callback takes the mutex so that its notify cannot fall between a waiter's check of
  // `woken` and its going to sleep, where it would be lost.
  auto wakeUp = ctx.onDone([state] {
    std::lock_guard lock(state->mu);
    state->cv.notify_all();
  });
  std::unique_lock lock(state->mu);
  auto woken = [&] { return ready() || ctx.done(); };
  if (until) {
    state->cv.wait_until(lock, *until, woken);
  } else {
    state->cv.wait(lock, woken);
  }
}

}  // namespace

void Signal::fire() {
  std::lock_guard lock(state_->mu);
  state_->fired = true;
  state_->cv.notify_all();
}

bool Signal::wait(const Context& ctx) {
  waitOrDone(state_, ctx, [&] { return state_->fired; });
  std::lock_guard lock(state_->mu);
  return state_->fired;
}

void Nudge::poke() {
  std::lock_guard lock(state_->mu);
  state_->poked = true;
  state_->cv.notify_all();
}

Nudge::Woken Nudge::waitUntil(const Context& ctx, Clock::time_point until) {
  waitOrDone(state_, ctx, [&] { return state_->poked; }, until);
  std::lock_guard lock(state_->mu);
  // A poke that came together with the end stays set. Several pokes before one wait count as one.
  if (ctx.done()) return Woken::done;
  if (!state_->poked) return Woken::elapsed;
  state_->poked = false;
  return Woken::poked;
}

void AnswerSlot::put(bool answer) {
  std::lock_guard lock(state_->mu);
  if (state_->answer) return;
  state_->answer = answer;
  state_->cv.notify_all();
}

bool AnswerSlot::wait(const Context& ctx) {
  waitOrDone(state_, ctx, [&] { return state_->answer.has_value(); });
  std::lock_guard lock(state_->mu);
  return state_->answer.value_or(false);
}

bool InputQueue::tryPut(event e) {
  {
    std::lock_guard lock(state_->mu);
    if (state_->events.size() >= capacity_) return false;
    state_->events.push_back(std::move(e));
  }
  state_->cv.notify_all();
  return true;
}

// With 24 events waiting and a move at the back, a new move still succeeds and the size stays 24.
// Replacing needs no notify, since the queue was not empty before either.
bool InputQueue::tryPutMove(event e) {
  {
    std::lock_guard lock(state_->mu);
    auto& events = state_->events;
    if (!events.empty() && events.back().Kind == "move") {
      events.back() = std::move(e);
      return true;
    }
  }
  return tryPut(std::move(e));
}

std::vector<event> InputQueue::takeUpTo(const Context& ctx, std::size_t most) {
  waitOrDone(state_, ctx, [&] { return !state_->events.empty(); });
  std::lock_guard lock(state_->mu);
  std::vector<event> taken;
  if (ctx.done()) return taken;
  auto& events = state_->events;
  while (!events.empty() && taken.size() < most) {
    taken.push_back(std::move(events.front()));
    events.pop_front();
  }
  return taken;
}

// Ignores any context, so it also gets what `take` and `takeUpTo` leave behind once theirs is
// done.
std::vector<event> InputQueue::drain() {
  std::lock_guard lock(state_->mu);
  std::vector<event> left(std::make_move_iterator(state_->events.begin()), std::make_move_iterator(state_->events.end()));
  state_->events.clear();
  return left;
}

std::optional<event> InputQueue::take(const Context& ctx) {
  waitOrDone(state_, ctx, [&] { return !state_->events.empty(); });
  std::lock_guard lock(state_->mu);
  if (ctx.done() || state_->events.empty()) return std::nullopt;
  event e = std::move(state_->events.front());
  state_->events.pop_front();
  return e;
}

std::size_t InputQueue::size() const {
  std::lock_guard lock(state_->mu);
  return state_->events.size();
}

}  // namespace kolibrant::app
