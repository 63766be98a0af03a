#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace kolibrant {

// The one network runtime of the process: one io thread that carries every connection
// (client and servers) and every timer, and one bounded pool for work that blocks
// (asking the user, capture and JPEG, input injection, vault writes). It starts on
// first use and lives until the process ends; it is never torn down while it runs.
namespace runtime {

// The blocking pool's threads. Blocking work is short apart from questions to the user,
// and each host lets only one question wait at a time, so a few carry every server.
inline constexpr std::size_t blockingThreads = 8;

// Runs `work` on the io thread. `work` must not block.
void post(std::function<void()> work);
// Runs `work` on the blocking pool.
void block(std::function<void()> work);
// Whether the caller is the io thread, which must never wait for network work.
[[nodiscard]] bool onIoThread();
// Whether the caller is the io thread or a thread of the blocking pool: network work,
// which must never wait for the UI, since the UI may be waiting for it.
[[nodiscard]] bool onRuntimeThread();
// Starts the runtime's threads now (tests count threads around their work).
void warmUp();

}  // namespace runtime

// A one-shot timer on the io thread. `start` replaces an earlier start; `cancel` and the
// destructor may be called from any thread. The callback runs on the io thread; after
// `cancel` returns it does not start any more, unless it had started already.
class RuntimeTimer {
 public:
  RuntimeTimer();
  ~RuntimeTimer();
  RuntimeTimer(const RuntimeTimer&) = delete;
  RuntimeTimer& operator=(const RuntimeTimer&) = delete;

  void start(std::chrono::steady_clock::duration after, std::function<void()> callback);
  void cancel();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kolibrant
