// The service's lifetime seen by its owner: callbacks that read it while it closes, a
// last reference dropped inside its own question, and `closed` for the owner's tick.

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "permanent_fixture.h"
#include "process_resources.h"

using namespace kolibrant;
using namespace kolibrant::trusttest;

TEST_F(PermanentPair, ClosedTellsTheOwnerThatTheServiceEnded) {
  start();
  EXPECT_FALSE(service->closed());
  service->close();
  EXPECT_TRUE(service->closed());
  EXPECT_EQ(service->status(), "Vaste toegang gestopt");
}

TEST_F(PermanentPair, CallbacksOnTheQuestionsContextMayReadTheServiceWhileItCloses) {
  start();
  std::atomic<bool> readInside = false;
  auto* self = service.get();
  answers.answer([&, self](const Context& ctx) {
    auto subscription = ctx.onDone([&, self] {
      (void)self->status();
      (void)self->active();
      readInside = self->closed();
    });
    ctx.waitFor(10s);
    return false;
  });
  std::string pairing = code();
  auto pairing_ = std::async(std::launch::async, [&] { return pairHelper(pairing); });
  ASSERT_TRUE(answers.waitForQuestions(1, 5s));
  auto closing = std::async(std::launch::async, [&] { service->close(); });
  ASSERT_EQ(closing.wait_for(5s), std::future_status::ready) << "close waits for itself";
  EXPECT_TRUE(readInside);
  EXPECT_FALSE(pairing_.get());
}

TEST_F(PermanentPair, LastReferenceDroppedInsideTheQuestion) {
  start();
  std::weak_ptr<permanentHost> watch = service;
  std::mutex mu;
  std::shared_ptr<permanentHost> only = std::move(service);
  answers.answer([&](const Context&) {
    std::shared_ptr<permanentHost> last;
    {
      std::lock_guard lock(mu);
      last = std::move(only);
    }
    return true;
  });
  std::string pairing;
  {
    std::lock_guard lock(mu);
    auto issued = only->newPair(true);
    ASSERT_TRUE(issued);
    pairing = *issued;
  }
  auto paired = pairHelper(pairing);
  for (auto until = Clock::now() + 5s; !watch.expired() && Clock::now() < until;) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(watch.expired());
  // The pairing that was running finished as the service was going away, whichever way.
  (void)paired;
}
