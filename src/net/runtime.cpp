#include "net/runtime.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "net/runtime_asio.h"

namespace kolibrant {
namespace runtime {
namespace {

struct Runtime {
  Runtime() {
    thread = std::thread([this] {
      auto guard = boost::asio::make_work_guard(io);
      io.run();
    });
    ioThread = thread.get_id();
    thread.detach();
  }
  boost::asio::io_context io{1};
  boost::asio::thread_pool pool{blockingThreads};
  std::thread thread;
  std::thread::id ioThread;
};

// Made on first use and never destroyed: connections and timers may be used until the
// very end of the process, and an io_context must not be destroyed while it runs.
Runtime& instance() {
  static auto* runtime = new Runtime();
  return *runtime;
}

}  // namespace

boost::asio::io_context& io() { return instance().io; }
boost::asio::thread_pool& pool() { return instance().pool; }

void post(std::function<void()> work) { boost::asio::post(io(), std::move(work)); }
void block(std::function<void()> work) { boost::asio::post(pool(), std::move(work)); }
bool onIoThread() { return std::this_thread::get_id() == instance().ioThread; }
bool onRuntimeThread() { return onIoThread() || pool().get_executor().running_in_this_thread(); }
void warmUp() { (void)instance(); }

}  // namespace runtime

// Lives on while a wait is queued; touched on the io thread only, apart from `armed`.
struct RuntimeTimer::State {
  explicit State(boost::asio::io_context& io) : timer(io) {}
  boost::asio::steady_timer timer;
  std::atomic<unsigned> generation{0};
};

RuntimeTimer::RuntimeTimer() : state_(std::make_shared<State>(runtime::io())) {}

RuntimeTimer::~RuntimeTimer() { cancel(); }

void RuntimeTimer::start(std::chrono::steady_clock::duration after, std::function<void()> callback) {
  const unsigned generation = ++state_->generation;
  const auto when = std::chrono::steady_clock::now() + after;
  runtime::post([state = state_, generation, when, callback = std::move(callback)]() mutable {
    if (state->generation != generation) return;
    state->timer.expires_at(when);
    state->timer.async_wait([state, generation, callback = std::move(callback)](const boost::system::error_code& ec) {
      if (ec || state->generation != generation) return;
      callback();
    });
  });
}

void RuntimeTimer::cancel() {
  ++state_->generation;
  runtime::post([state = state_] { state->timer.cancel(); });
}

}  // namespace kolibrant
