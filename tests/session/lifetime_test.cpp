// Hosts dropped on any thread, inside their own callbacks too: nothing hangs, nothing is
// used after it is gone, and the process keeps no thread or descriptor of theirs.

#include <algorithm>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/json.h"
#include "fixtures.h"
#include "net/address.h"
#include "process_resources.h"
#include "session/viewer.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

// Holds the only strong reference to a host, so that `drop` ends it wherever it runs.
class Owned {
 public:
  void adopt(std::shared_ptr<host> h) {
    std::lock_guard lock(mu_);
    watch_ = h;
    host_ = std::move(h);
  }
  void drop() {
    std::shared_ptr<host> last;
    {
      std::lock_guard lock(mu_);
      last = std::move(host_);
    }
  }
  // Waits until the host is destroyed.
  bool gone(std::chrono::milliseconds timeout) {
    for (auto until = Clock::now() + timeout; Clock::now() < until; std::this_thread::sleep_for(5ms)) {
      if (watch_.expired()) return true;
    }
    return watch_.expired();
  }

 private:
  std::mutex mu_;
  std::shared_ptr<host> host_;
  std::weak_ptr<host> watch_;
};

enum class DropIn { approval, capture, input, onStop, workerThread };

// Makes a host for every place of dropping, each joined by a helper that reaches that place.
void dropInEveryPlace() {
  for (DropIn where : {DropIn::approval, DropIn::capture, DropIn::input, DropIn::onStop, DropIn::workerThread}) {
    SCOPED_TRACE(static_cast<int>(where));
    auto owned = std::make_shared<Owned>();
    HostParts parts;
    parts.ask = [owned, where](const Context&, const std::string&) {
      if (where == DropIn::approval) owned->drop();
      return true;
    };
    parts.capture = [owned, where]() -> Result<Image> {
      if (where == DropIn::capture) owned->drop();
      return syntheticScreen(64, 48);
    };
    parts.input = [owned, where](const event&) -> Status {
      if (where == DropIn::input) owned->drop();
      return {};
    };
    parts.onStop = [owned, where] {
      if (where == DropIn::onStop) owned->drop();
    };
    auto h = startHost(parts);
    ASSERT_TRUE(h);
    const Invite invite = h->invite();
    owned->adopt(std::move(h));

    PinnedClient client(invite.Address, invite.Fingerprint);
    Reply joined = call(client, "POST", "/join", bearer(invite.Secret));
    if (where != DropIn::approval) {
      ASSERT_EQ(joined.status, 200);
      auto json = parseFirstJson(joined.body, 1024);
      std::string token = json ? (*json)["Token"].get<std::string>() : "";
      switch (where) {
        case DropIn::capture: (void)call(client, "GET", "/frame", bearer(token)); break;
        case DropIn::input: (void)call(client, "POST", "/input", bearer(token), R"({"Kind":"enter"})"); break;
        case DropIn::onStop: EXPECT_EQ(call(client, "POST", "/leave", bearer(token)).status, 204); break;
        default: std::thread([owned] { owned->drop(); }).join(); break;
      }
    }
    EXPECT_TRUE(owned->gone(5s));
  }
}

}  // namespace

TEST(HostLifetime, LastReferenceDroppedInsideEveryCallbackAndOnAWorker) {
  // A first round brings up what the process starts once on these paths (Wine starts some
  // threads of its own on first use); the second must give back all it takes.
  warmUpProcess();
  dropInEveryPlace();
  const auto before = processResources();
  dropInEveryPlace();
  const auto after = settleTo(before, 5s);
  EXPECT_LE(after.threads, before.threads) << before.describe() << " before, " << after.describe() << " after";
  EXPECT_LE(after.handles, before.handles) << before.describe() << " before, " << after.describe() << " after";
}

TEST(HostLifetime, AHostThatCannotListenGivesItsErrorAndNeverStops) {
  // An allowed private address that this machine does not have: binding sends nothing.
  const std::string absent = "100.64.0.1";
  auto local = addresses();
  if (std::find(local.begin(), local.end(), absent) != local.end()) GTEST_SKIP() << absent << " is local here";
  StopCounter stops;
  auto h = newHost(absent, true, alwaysYes(), {}, {}, stops.function(), fastTimings());
  ASSERT_FALSE(h);
  EXPECT_NE(h.error().text().find("listen tcp 100.64.0.1:0"), std::string::npos) << h.error().text();
  EXPECT_EQ(stops.count(), 0);
}

TEST(HostLifetime, OwnersCallbacksOnTheHostsContextsMayReadTheHost) {
  std::promise<void> asking;
  std::atomic<bool> readInside = false;
  std::shared_ptr<host> h;
  std::mutex mu;
  auto ask = [&](const Context& ctx, const std::string&) {
    // The owner's own callback on the question's context reads the host when it ends.
    auto subscription = ctx.onDone([&] {
      std::lock_guard lock(mu);
      (void)h->peer();
      (void)h->session();
      readInside = h->closed();
    });
    asking.set_value();
    ctx.waitFor(10s);
    return false;
  };
  {
    std::lock_guard lock(mu);
    auto timings = fastTimings();
    timings.approvalWait = 20s;
    h = startHost({.ask = ask, .timings = timings});
  }
  auto join = std::async(std::launch::async, [&] { return call(*h, "POST", "/join", bearer(h->invite().Secret)); });
  asking.get_future().wait();
  auto stopped = std::async(std::launch::async, [&] { h->stop(); });
  ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready) << "stop waits for itself";
  EXPECT_TRUE(readInside);
  EXPECT_NE(join.get().status, 200);
}
