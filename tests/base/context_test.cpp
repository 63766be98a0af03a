/*
 * Checks how an end travels through a tree of contexts: a parent that is cancelled or runs out of
 * time ends its children with the same reason, while a child's own deadline leaves the parent
 * alone. A callback runs once, immediately if the context is already done, and not at all if its
 * subscription is dropped first.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/context.h"

using namespace kolibrant;
using namespace std::chrono_literals;

TEST(Context, CancelReachesChildrenAndCallbacksOnce) {
  Context parent;
  Context child = parent.withCancel();
  Context grandchild = child.withTimeout(1h);
  std::atomic<int> calls = 0;
  // Held in a variable because dropping the subscription would remove the callback before the
  // cancel.
  auto subscription = grandchild.onDone([&] { ++calls; });
  EXPECT_FALSE(grandchild.done());
  parent.cancel();
  parent.cancel();
  EXPECT_TRUE(child.done());
  EXPECT_EQ(grandchild.reason(), DoneReason::cancelled);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(grandchild.error().is(ErrorKind::timeout));
}

TEST(Context, DeadlineEndsContextAsTimeoutAndWakesWaiters) {
  Context parent;
  auto started = Clock::now();
  Context ctx = parent.withTimeout(30ms);
  ctx.wait();
  EXPECT_GE(Clock::now() - started, 30ms);
  EXPECT_EQ(ctx.reason(), DoneReason::deadlineExceeded);
  EXPECT_TRUE(ctx.error().is(ErrorKind::timeout));
  EXPECT_FALSE(parent.done());
}

TEST(Context, ChildKeepsTheEarlierDeadlineOfItsParent) {
  Context parent = Context().withTimeout(20ms);
  Context child = parent.withTimeout(1h);
  ASSERT_TRUE(child.deadline());
  // The child asked for an hour but gets its parent's 20 ms, so the wait of 5 s below ends early.
  EXPECT_EQ(*child.deadline(), *parent.deadline());
  EXPECT_TRUE(child.waitFor(5s));
  EXPECT_EQ(child.reason(), DoneReason::deadlineExceeded);
}

TEST(Context, DoneContextRunsCallbackAtOnceAndDroppedSubscriptionNever) {
  Context done;
  done.cancel();
  bool ran = false;
  auto immediate = done.onDone([&] { ran = true; });
  EXPECT_TRUE(ran);

  Context live;
  bool ranLater = false;
  {
    auto dropped = live.onDone([&] { ranLater = true; });
  }
  live.cancel();
  EXPECT_FALSE(ranLater);
  EXPECT_FALSE(live.waitFor(0ms) == false);
}

TEST(Context, ChildOfDoneParentIsDoneWithParentsReason) {
  Context parent = Context().withTimeout(1ms);
  parent.wait();
  EXPECT_EQ(parent.withCancel().reason(), DoneReason::deadlineExceeded);
}
