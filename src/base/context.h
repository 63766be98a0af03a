#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"

namespace kolibrant {

using Clock = std::chrono::steady_clock;

enum class DoneReason { notDone, cancelled, deadlineExceeded };

namespace detail {
struct ContextState;
}

// Keeps a done-callback registered; unregisters it when destroyed.
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<detail::ContextState> state, std::uint64_t id)
      : state_(std::move(state)), id_(id) {}
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }
  void reset();

 private:
  std::weak_ptr<detail::ContextState> state_;
  std::uint64_t id_ = 0;
};

// Cancellation with an optional deadline and a parent. A context is done when it is
// cancelled, when its deadline passes or when its parent is done (it then takes the
// parent's reason). Copies share one state; all members are thread-safe.
class Context {
 public:
  // A new root: never done unless cancelled.
  Context();
  static Context background() { return Context(); }

  [[nodiscard]] Context withCancel() const;
  [[nodiscard]] Context withDeadline(Clock::time_point deadline) const;
  [[nodiscard]] Context withTimeout(Clock::duration timeout) const;

  void cancel() const;
  [[nodiscard]] bool done() const;
  [[nodiscard]] DoneReason reason() const;
  // The earliest deadline of this context and its ancestors.
  [[nodiscard]] std::optional<Clock::time_point> deadline() const;
  // The error that describes why the context is done (a time-out for a passed deadline).
  [[nodiscard]] Error error() const;

  // Runs `callback` once when the context becomes done, on the thread that made it
  // done; at once on this thread when it is done already. The callback must not block.
  [[nodiscard]] Subscription onDone(std::function<void()> callback) const;

  void wait() const;
  // Waits at most `timeout`; true when the context is done.
  bool waitFor(Clock::duration timeout) const;

 private:
  explicit Context(std::shared_ptr<detail::ContextState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::ContextState> state_;
};

// The errors a done context stands for.
Error timeoutError();
Error cancelledError();

}  // namespace kolibrant
