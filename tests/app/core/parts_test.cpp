// The hand-over points between the UI thread and background tasks, and frame conversion.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/core/bitmap.h"
#include "app/core/tasks.h"
#include "app/core/ui_queue.h"
#include "app/core/waiting.h"

namespace kolibrant::app {
namespace {

using namespace std::chrono_literals;

// The queue is told that the test's own thread is the UI thread, so the filler and the async task
// count as other threads.
TEST(UiQueue, TheUiThreadNeverWaitsOnItsOwnFullQueue) {
  std::atomic<int> wakes = 0;
  UiQueue queue([&] { ++wakes; }, std::this_thread::get_id());
  std::thread filler([&] {
    for (std::size_t i = 0; i < UiQueue::capacity; ++i) queue.put([] {});
  });
  // The filler puts exactly as many closures as the capacity, so it ends without waiting for room.
  filler.join();
  EXPECT_EQ(queue.size(), 64u);
  // As when the stop of a shared session posts from the UI thread: no wait.
  EXPECT_TRUE(queue.put([] {}));
  EXPECT_EQ(queue.size(), 65u);
  // One wake for each accepted closure: 64 from the filler and one from this thread.
  EXPECT_EQ(wakes, 65);

  // Another thread waits for room, and goes on when one closure is taken.
  auto waiting = std::async(std::launch::async, [&] { return queue.put([] {}); });
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  // The queue stands at 65, one over its capacity of 64, so it takes two calls to bring it to 63
  // and leave room.
  queue.take();
  queue.take();
  EXPECT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(waiting.get());
}

TEST(UiQueue, ClosuresRunInOrderOneAtATime) {
  UiQueue queue([] {}, std::this_thread::get_id());
  std::vector<int> ran;
  for (int i = 0; i < 3; ++i) queue.put([&ran, i] { ran.push_back(i); });
  // take only hands the closure over; the second pair of parentheses runs it. That is why just 0
  // is recorded after the first round.
  queue.take()();
  EXPECT_EQ(ran, (std::vector<int>{0}));
  queue.take()();
  queue.take()();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(queue.take());  // an empty queue gives nothing to run
}

TEST(UiQueue, ClosingReleasesWaitersAndDropsClosures) {
  std::atomic<int> wakes = 0;
  UiQueue queue([&] { ++wakes; }, std::this_thread::get_id());
  std::thread filler([&] {
    for (std::size_t i = 0; i < UiQueue::capacity; ++i) queue.put([] {});
  });
  filler.join();
  auto waiting = std::async(std::launch::async, [&] { return queue.put([] {}); });
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  // Closing must both wake the blocked put, which then reports false, and empty the queue.
  queue.close();
  EXPECT_FALSE(waiting.get());
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_FALSE(queue.put([] {}));
  // Only the filler's 64 accepted closures woke the UI; the two refused ones did not.
  EXPECT_EQ(wakes, 64);
}

// Nothing is ever shown, answered or put in, so cancelling the shared context is the only thing
// that can end the three waits. Each then reports false or no value.
TEST(Waiting, EveryWaitEndsWithItsContext) {
  Context ctx = Context().withCancel();
  Signal shown;
  AnswerSlot answer;
  InputQueue inputs(2);
  auto a = std::async(std::launch::async, [&] { return shown.wait(ctx); });
  auto b = std::async(std::launch::async, [&] { return answer.wait(ctx); });
  auto c = std::async(std::launch::async, [&] { return inputs.take(ctx).has_value(); });
  EXPECT_EQ(a.wait_for(30ms), std::future_status::timeout);
  ctx.cancel();
  EXPECT_FALSE(a.get());
  EXPECT_FALSE(b.get());
  EXPECT_FALSE(c.get());
}

// Both answers arrive before anyone waits, so the slot has to hold on to the first one.
TEST(Waiting, AnswerSlotKeepsTheFirstAnswer) {
  AnswerSlot answer;
  answer.put(true);
  answer.put(false);  // a second click: dropped, never waits
  EXPECT_TRUE(answer.wait(Context()));
}

TEST(Waiting, InputQueueRefusesBeyondItsCapacity) {
  InputQueue inputs(2);
  EXPECT_TRUE(inputs.tryPut(event{"enter"}));
  EXPECT_TRUE(inputs.tryPut(event{"backspace"}));
  EXPECT_FALSE(inputs.tryPut(event{"text", 0, 0, "x"}));
  // The refused event left no trace: the oldest one comes out first, and taking it frees one of
  // the two places.
  EXPECT_EQ(inputs.take(Context())->Kind, "enter");
  EXPECT_TRUE(inputs.tryPut(event{"click", 0.5, 0.5}));
}

// The first task spawns through its own copy of tasks, yet waitAll on the original must wait for
// the second too. The second is spawned while the first still runs, so the count cannot touch zero
// in between.
TEST(Tasks, WaitAllWaitsForTasksStartedByTasks) {
  Tasks tasks;
  std::atomic<int> done = 0;
  tasks.spawn([&, tasks] {
    std::this_thread::sleep_for(20ms);
    tasks.spawn([&] {
      std::this_thread::sleep_for(20ms);
      ++done;
    });
    ++done;
  });
  tasks.waitAll();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(tasks.running(), 0u);
}

// Red and blue trade places within each four-byte pixel and alpha stays: 1, 2, 3, 4 becomes 3, 2,
// 1, 4.
TEST(ToBitmap, SwapsRgbaAndMovesBgra) {
  Image rgba = Image::uninitialised(2, 1, PixelOrder::rgba);
  const std::uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::copy(std::begin(pixels), std::end(pixels), rgba.pixels.begin());
  bitmap swapped = toBitmap(std::move(rgba));
  EXPECT_EQ(swapped.w, 2);
  EXPECT_EQ(swapped.h, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(swapped.pixels.begin(), swapped.pixels.end()),
            (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));

  Image bgra = Image::blank(640, 400, PixelOrder::bgra);
  // Taken before the move, to show that the bitmap ends up with the very same buffer.
  const std::uint8_t* before = bgra.pixels.data();
  bitmap moved = toBitmap(std::move(bgra));
  EXPECT_EQ(moved.pixels.data(), before);  // no copy of a decoded frame
  EXPECT_EQ(moved.pixels.size(), 640u * 400u * 4u);
}

}  // namespace
}  // namespace kolibrant::app
