// What `close` promises an owner: no handler starts after it returned, and no TLS object
// of the server is still being freed on the io thread when it returns.

#include <future>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "net/https_server.h"
#include "net/runtime.h"
#include "session/fixtures.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

// std::latch on a mutex: the one in mingw's libstdc++ waits on atomics through a shared
// table of waiters that can miss a wake-up when several threads wait at once.
class Gate {
 public:
  explicit Gate(std::size_t count) : left_(count) {}
  void countDown() {
    std::lock_guard lock(mu_);
    if (left_ > 0 && --left_ == 0) cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return left_ == 0; });
  }
  void arriveAndWait() {
    countDown();
    wait();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::size_t left_;
};

// Keeps every thread of the blocking pool busy until released.
class BusyPool {
 public:
  BusyPool() {
    for (std::size_t i = 0; i < runtime::blockingThreads; ++i) {
      runtime::block([this] {
        started_.countDown();
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return open_; });
      });
    }
    started_.wait();
  }
  ~BusyPool() { release(); }
  BusyPool(const BusyPool&) = delete;
  BusyPool& operator=(const BusyPool&) = delete;

  void release() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  Gate started_{runtime::blockingThreads};
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Returns once every task queued on the pool before it has ended: it holds all the pool's
// threads at once, which it can only do when none is still busy.
void drainPool() {
  Gate together(runtime::blockingThreads);
  Gate finished(runtime::blockingThreads);
  for (std::size_t i = 0; i < runtime::blockingThreads; ++i) {
    runtime::block([&] {
      together.arriveAndWait();
      finished.countDown();
    });
  }
  finished.wait();
}

// Returns once everything posted to the io thread before it has run.
void ioRoundTrip() {
  std::promise<void> reached;
  runtime::post([&] { reached.set_value(); });
  reached.get_future().wait();
}

// The TLS objects of servers made while a test watches, as OpenSSL makes and frees them.
// Each stream is freed slowly, as on a loaded machine, so that a `close` that does not
// wait for the freeing returns while it is still under way.
class ServerTlsObjects {
 public:
  ServerTlsObjects() {
    static const bool hooked = [] {
      CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL_CTX, 0, nullptr, &newContext, nullptr, &freeContext);
      CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL, 0, nullptr, &newStream, nullptr, &freeStream);
      return true;
    }();
    (void)hooked;
    std::lock_guard lock(mu);
    watcher = this;
  }
  ~ServerTlsObjects() {
    std::lock_guard lock(mu);
    watcher = nullptr;
  }
  ServerTlsObjects(const ServerTlsObjects&) = delete;
  ServerTlsObjects& operator=(const ServerTlsObjects&) = delete;

  std::size_t contexts() const {
    std::lock_guard lock(mu);
    return contexts_.size();
  }
  std::size_t streams() const {
    std::lock_guard lock(mu);
    return streams_.size();
  }

 private:
  static void newContext(void* parent, void*, CRYPTO_EX_DATA*, int, long, void*) {
    std::lock_guard lock(mu);
    if (watcher && SSL_CTX_get_ssl_method(static_cast<SSL_CTX*>(parent)) == TLS_server_method()) {
      watcher->contexts_.insert(parent);
    }
  }
  static void freeContext(void* parent, void*, CRYPTO_EX_DATA*, int, long, void*) {
    std::lock_guard lock(mu);
    if (watcher) watcher->contexts_.erase(parent);
  }
  static void newStream(void* parent, void*, CRYPTO_EX_DATA*, int, long, void*) {
    std::lock_guard lock(mu);
    if (watcher && watcher->contexts_.contains(SSL_get_SSL_CTX(static_cast<SSL*>(parent)))) {
      watcher->streams_.insert(parent);
    }
  }
  static void freeStream(void* parent, void*, CRYPTO_EX_DATA*, int, long, void*) {
    {
      std::lock_guard lock(mu);
      if (!watcher || !watcher->streams_.contains(parent)) return;
    }
    std::this_thread::sleep_for(150ms);
    std::lock_guard lock(mu);
    if (watcher) watcher->streams_.erase(parent);
  }

  static inline std::mutex mu;
  static inline ServerTlsObjects* watcher = nullptr;  // guarded by mu
  std::set<void*> contexts_;                          // guarded by mu
  std::set<void*> streams_;                           // guarded by mu
};

}  // namespace

// A request whose handler call waits behind a full pool while the server closes: the
// call comes due after `close` returned and must not be made.
TEST(ServerClose, AHandlerQueuedBehindABusyPoolIsNeverCalledAfterClose) {
  std::atomic<int> handled = 0;
  std::promise<void> requestRead;
  ServerLimits limits;
  // Called on the io thread just before the handler is queued; no body is read.
  limits.bodyPrefix = [&, once = std::make_shared<std::once_flag>()](std::string_view) -> std::size_t {
    std::call_once(*once, [&] { requestRead.set_value(); });
    return 0;
  };
  auto started = HttpsServer::start(
      "127.0.0.1", 0, testCertificate().certificate, limits,
      [&](ServerRequest&) {
        ++handled;
        return ServerResponse::text(200, "ok");
      },
      {});
  ASSERT_TRUE(started);
  auto& server = *started;
  BusyPool busy;
  PinnedClient client(server->localAddress(), testCertificate().fingerprint);
  auto reply = std::async(std::launch::async, [&] { return call(client, "GET", "/", "Bearer x"); });
  ASSERT_EQ(requestRead.get_future().wait_for(10s), std::future_status::ready);
  ioRoundTrip();  // the handler's call is on the pool's queue now
  server->close();
  busy.release();
  drainPool();
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(reply.get().ok());
}

// A kept-alive connection is open when the server closes: its TLS stream is freed before
// `close` returns, and the server's TLS context when the server is dropped, on the
// dropping thread.
TEST(ServerClose, ReturnsOnlyAfterTheServersTlsObjectsAreFreed) {
  ServerTlsObjects tls;
  auto started = HttpsServer::start(
      "127.0.0.1", 0, testCertificate().certificate, ServerLimits{},
      [](ServerRequest&) { return ServerResponse::text(200, "ok"); }, {});
  ASSERT_TRUE(started);
  auto& server = *started;
  ASSERT_EQ(tls.contexts(), 1u);
  PinnedClient client(server->localAddress(), testCertificate().fingerprint);
  ASSERT_EQ(call(client, "GET", "/", "Bearer x").status, 200);
  ASSERT_EQ(tls.streams(), 1u);  // the connection stays open for the next request
  server->close();
  EXPECT_EQ(tls.streams(), 0u);
  server.reset();
  EXPECT_EQ(tls.contexts(), 0u);
}

namespace {

// A handler call that the test lets go of: it says when it has started and returns once
// opened, noting that it ended.
struct HeldHandler {
  std::promise<void> entered;
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;           // guarded by mu
  std::atomic<bool> ended{false};

  void hold() {
    entered.set_value();
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return open; });
    ended = true;
  }
  void letGo() {
    {
      std::lock_guard lock(mu);
      open = true;
    }
    cv.notify_all();
  }
};

}  // namespace

// A handler is running when `close` begins: close returns only after it ended, and the
// owner may then free what the handler uses.
TEST(ServerClose, WaitsForAHandlerThatHasStarted) {
  HeldHandler held;
  std::atomic<int> calls = 0;
  auto started = HttpsServer::start(
      "127.0.0.1", 0, testCertificate().certificate, ServerLimits{},
      [&](ServerRequest&) {
        if (++calls > 1) return ServerResponse::text(200, "late");
        held.hold();
        return ServerResponse::text(200, "ok");
      },
      {});
  ASSERT_TRUE(started);
  auto& server = *started;
  PinnedClient client(server->localAddress(), testCertificate().fingerprint);
  auto reply = std::async(std::launch::async, [&] { return call(client, "GET", "/", "Bearer x"); });
  ASSERT_EQ(held.entered.get_future().wait_for(10s), std::future_status::ready);
  auto closing = std::async(std::launch::async, [&] {
    server->close();
    return held.ended.load();
  });
  // Time for a close that does not wait to return while the handler still runs.
  const bool returnedEarly = closing.wait_for(200ms) == std::future_status::ready;
  held.letGo();
  EXPECT_FALSE(returnedEarly);
  EXPECT_TRUE(closing.get());
  EXPECT_FALSE(reply.get().ok());
  PinnedClient late(server->localAddress(), testCertificate().fingerprint);
  EXPECT_FALSE(call(late, "GET", "/", "Bearer x").ok());
  drainPool();
  EXPECT_EQ(calls, 1);
}
