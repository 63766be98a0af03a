// Many session hosts made and dropped in every way an owner drops them, each with a
// joined helper that fetched a frame: the process ends with the threads and handles it
// had before, and nothing hangs.

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "net/runtime.h"
#include "process_resources.h"
#include "session/viewer.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

constexpr int hostCount = 200;
constexpr int runners = 4;

enum class Drop { onTestThread, onWorkerThread, insideCapture, insideOnStop };

// The one strong reference to a host; `drop` ends it on whatever thread calls it.
struct Slot {
  std::mutex mu;
  std::shared_ptr<host> strong;
  std::weak_ptr<host> weak;
  void drop() {
    std::shared_ptr<host> last;
    {
      std::lock_guard lock(mu);
      last = std::move(strong);
    }
    // `last` goes here, after the lock: a host is never destroyed under it.
  }
};

// One host's whole life; false when something did not end in time.
bool oneHost(int index) {
  const auto how = static_cast<Drop>(index % 4);
  auto slot = std::make_shared<Slot>();
  HostParts parts;
  parts.capture = [slot, how]() -> Result<Image> {
    if (how == Drop::insideCapture) slot->drop();
    return syntheticScreen(64, 48);
  };
  parts.onStop = [slot, how] {
    if (how == Drop::insideOnStop) slot->drop();
  };
  auto made = startHost(parts);
  if (!made) return false;
  const Invite invite = made->invite();
  {
    std::lock_guard lock(slot->mu);
    slot->weak = made;
    slot->strong = std::move(made);
  }
  auto helper = dial(Context().withTimeout(10s), invite.Address, invite.Fingerprint, invite.Secret);
  if (!helper) {
    ADD_FAILURE() << helper.error().text();
    slot->drop();
    return false;
  }
  auto picture = (*helper)->frame(Context());
  if (how != Drop::insideCapture) {
    EXPECT_TRUE(picture) << (picture ? "" : picture.error().text());
  }
  switch (how) {
    case Drop::onTestThread: slot->drop(); break;
    case Drop::onWorkerThread: std::thread([slot] { slot->drop(); }).join(); break;
    case Drop::insideCapture: break;
    case Drop::insideOnStop: (*helper)->leave(); break;
  }
  helper->reset();
  for (auto until = Clock::now() + 10s; !slot->weak.expired(); std::this_thread::sleep_for(2ms)) {
    if (Clock::now() > until) return false;
  }
  return true;
}

}  // namespace

TEST(Churn, TwoHundredHostsLeaveNoThreadOrHandleBehind) {
  runtime::warmUp();
  ASSERT_TRUE(oneHost(0));  // the process's one-time threads and TLS state come up here
  const auto before = processResources();
  std::atomic<int> next = 0, failed = 0;
  std::vector<std::thread> threads;
  for (int r = 0; r < runners; ++r) {
    threads.emplace_back([&] {
      for (int i; (i = next++) < hostCount;) {
        if (!oneHost(i)) ++failed;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed, 0);
  const auto after = settleTo(before, 10s);
  EXPECT_LE(after.threads, before.threads) << before.describe() << " before, " << after.describe() << " after";
  EXPECT_LE(after.handles, before.handles) << before.describe() << " before, " << after.describe() << " after";
}
