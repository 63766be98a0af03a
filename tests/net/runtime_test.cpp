// The shared network runtime under load it must bear quietly: requests waiting for a
// free connection, and handlers that overstay the reply limit.

#include <cstdio>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/https_client.h"
#include "net/https_server.h"
#include "net/runtime.h"
#include "process_resources.h"
#include "session/fixtures.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

// A server whose every handler waits until the test opens the gate.
struct GatedServer {
  explicit GatedServer(ServerLimits limits = {}) {
    auto started = HttpsServer::start(
        "127.0.0.1", 0, testCertificate().certificate, limits,
        [this](ServerRequest& request) {
          ++entered;
          std::unique_lock lock(mu);
          cv.wait(lock, [&] { return open; });
          if (request.ctx.done()) ++cutOff;
          return ServerResponse::text(200, "ok");
        },
        {});
    EXPECT_TRUE(started);
    server = std::move(*started);
  }
  ~GatedServer() {
    release();
    server.reset();
  }
  void release() {
    {
      std::lock_guard lock(mu);
      open = true;
    }
    cv.notify_all();
  }
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> entered = 0;
  std::atomic<int> cutOff = 0;
  std::unique_ptr<HttpsServer> server;
};

}  // namespace

TEST(Runtime, RequestsWaitingForAFreeConnectionUseAlmostNoCpu) {
  GatedServer peer;
  PinnedClient client(peer.server->localAddress(), testCertificate().fingerprint);  // three connections
  std::vector<std::future<Reply>> requests;
  for (int i = 0; i < 5; ++i) {
    requests.push_back(std::async(std::launch::async, [&] { return call(client, "GET", "/slow", "Bearer x"); }));
  }
  for (auto until = Clock::now() + 5s; peer.entered < 3 && Clock::now() < until;) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(peer.entered, 3);
  // Three requests are at the peer, two wait for one of their connections.
  const auto cpuBefore = processCpuTime();
  std::this_thread::sleep_for(1s);
  const auto cpuWhileWaiting = processCpuTime() - cpuBefore;
  std::printf("cpu_while_waiting_us: %lld (one second, two requests waiting)\n",
              static_cast<long long>(cpuWhileWaiting.count()));
  peer.release();
  for (auto& r : requests) EXPECT_EQ(r.get().status, 200);
  EXPECT_EQ(peer.entered, 5);
  // A waiter that spins burns a whole core for the second; a quiet one next to nothing.
  EXPECT_LT(cpuWhileWaiting, 250ms) << cpuWhileWaiting.count() << " us of CPU in one second of waiting";
}

TEST(Runtime, TheReplyLimitCutsAHandlerThatIgnoresItsContext) {
  ServerLimits limits;
  limits.writeTimeout = 300ms;
  GatedServer peer(limits);
  PinnedClient client(peer.server->localAddress(), testCertificate().fingerprint);
  auto reply = client.send(Context().withTimeout(10s), "POST", "/pair", "Bearer x", {}, 1024);
  ASSERT_FALSE(reply) << reply->status;
  // The server gave up and closed the connection; the caller's own limit did not run out.
  EXPECT_FALSE(reply.error().is(ErrorKind::timeout)) << reply.error().text();
  peer.release();
  for (auto until = Clock::now() + 5s; peer.cutOff < 1 && Clock::now() < until;) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(peer.cutOff, 1);  // its context had ended when it finally looked
}

// Anything thrown while the listener takes a connection in ends serving as a failed
// listener does: the listener and the open connections close, and the owner hears of it
// once, on the io thread.
TEST(Runtime, AnExceptionInTheAcceptLoopClosesTheServerAndTellsItsOwnerOnce) {
  StopCounter ended;
  std::atomic<bool> endedOnIoThread = false;
  std::atomic<int> taken = 0;
  ServerLimits limits;
  limits.onAccept = [&] {
    if (++taken == 2) throw std::runtime_error("accept loop failed");
  };
  auto started = HttpsServer::start(
      "127.0.0.1", 0, testCertificate().certificate, limits,
      [](ServerRequest&) { return ServerResponse::text(200, "ok"); },
      [&, count = ended.function()] {
        endedOnIoThread = runtime::onIoThread();
        count();
      });
  ASSERT_TRUE(started);
  auto& server = *started;
  PinnedClient first(server->localAddress(), testCertificate().fingerprint);
  ASSERT_EQ(call(first, "GET", "/", "Bearer x").status, 200);  // its connection stays open

  PinnedClient second(server->localAddress(), testCertificate().fingerprint);
  EXPECT_FALSE(call(second, "GET", "/", "Bearer x").ok());
  ASSERT_TRUE(ended.waitFor(5s));
  EXPECT_TRUE(endedOnIoThread);

  // The kept-alive connection is gone too, and its request sent again finds nobody listening.
  Reply after = call(first, "GET", "/", "Bearer x");
  EXPECT_FALSE(after.ok());
  EXPECT_TRUE(after.error.is(ErrorKind::socket)) << after.error.text();
  server->close();
  EXPECT_EQ(ended.count(), 1);
  EXPECT_EQ(taken, 2);
}

#ifndef _WIN32
// Out of descriptors is a pause, not the end: the listener takes the waiting connection
// once there is room again, and its owner never hears that serving ended.
TEST(Runtime, RunningOutOfDescriptorsPausesAcceptingInsteadOfEndingIt) {
  std::atomic<int> ended = 0;
  auto started = HttpsServer::start(
      "127.0.0.1", 0, testCertificate().certificate, ServerLimits{},
      [](ServerRequest&) { return ServerResponse::text(200, "ok"); }, [&] { ++ended; });
  ASSERT_TRUE(started);
  auto& server = *started;
  auto port = std::stoi(server->localAddress().substr(server->localAddress().find(':') + 1));

  rlimit normal{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &normal), 0);
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  // Room for one descriptor more: the test's own connection takes it, the accept finds none.
  rlimit tight = normal;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree) + 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = raw >= 0 && ::connect(raw, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
  std::this_thread::sleep_for(200ms);  // the listener meets the empty table a few times
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &normal), 0);
  if (raw >= 0) ::close(raw);
  ASSERT_TRUE(connected);

  PinnedClient client(server->localAddress(), testCertificate().fingerprint);
  EXPECT_EQ(call(client, "GET", "/", "Bearer x").status, 200);
  EXPECT_EQ(ended, 0);
}
#endif
