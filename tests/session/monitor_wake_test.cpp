#include <future>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "session/viewer.h"

using namespace kolibrant;
using namespace kolibrant::testing;

TEST(MonitorWake, AMonitorChosenDuringAHoldShowsWithoutWaitingItOut) {
  MonitorDesk desk({{0, 0, 320, 200}, {-240, 20, 240, 160}});
  HostParts parts{.capture = desk.capture()};
  // Held far longer than the viewer waits for an answer: only the wake can end the hold
  // before the request fails.
  parts.timings.frameHold.longest = 60s;
  auto h = startHost(std::move(parts));
  h->offerMonitors(desk.monitors());
  ViewerTimings timings;
  timings.frameWait = 30s;
  timings.frameTimeout = 20s;
  auto v = dial(Context(), h->invite().Address, h->invite().Fingerprint, h->invite().Secret, timings);
  ASSERT_TRUE(v) << v.error().text();
  auto first = (*v)->refresh(Context());
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->monitor, 0u);
  EXPECT_EQ(first->picture.width, 320);

  auto held = std::async(std::launch::async, [&] { return (*v)->refresh(Context()); });
  // The host looks at the still screen again: the request is being held.
  for (std::size_t looks = 0; looks < 2;) looks += desk.takeAsked().size();
  (*v)->chooseMonitor(1);
  ASSERT_TRUE((*v)->wake(Context()));

  auto before = held.get();
  ASSERT_TRUE(before) << before.error().text();
  EXPECT_FALSE(before->changed);
  EXPECT_TRUE(before->held);
  EXPECT_EQ(before->monitor, 0u);
  auto chosen = (*v)->refresh(Context());
  ASSERT_TRUE(chosen) << chosen.error().text();
  EXPECT_TRUE(chosen->changed);
  EXPECT_EQ(chosen->monitor, 1u);
  EXPECT_EQ(chosen->picture.width, 240);
}
