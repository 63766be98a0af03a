// The service's lifetime seen by its owner: callbacks that read it while it closes, a
// last reference dropped inside its own question, and `closed` for the owner's tick.

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "permanent_fixture.h"
#include "process_resources.h"
#include "session/raw_client.h"

using namespace kolibrant;
using namespace kolibrant::trusttest;

TEST_F(PermanentPair, ClosedTellsTheOwnerThatTheServiceEnded) {
  start();
  EXPECT_FALSE(service->closed());
  service->close();
  EXPECT_TRUE(service->closed());
  EXPECT_EQ(service->status(), "Vaste toegang gestopt");
}

// Serving that ends by itself (the listener failed, nobody called close) leaves a service
// that says so: the owner's tick reads `closed` to start a new one.
TEST_F(PermanentPair, ServingThatEndsByItselfClosesTheServiceAndItsSession) {
  auto failAccepting = std::make_shared<std::atomic<bool>>(false);
  PermanentTimings timings = fastPermanentTimings();
  timings.server.onAccept = [failAccepting] {
    if (*failAccepting) throw std::runtime_error("listener failed");
  };
  start(timings);
  auto paired = pairAndSave(code(true));
  ASSERT_TRUE(service->active());
  EXPECT_EQ(service->status(), "Verbonden met Helper-pc");

  *failAccepting = true;
  kolibrant::testing::RawClient knock(service->address());
  ASSERT_TRUE(knock.connected());
  ASSERT_TRUE(eventually([&] { return service->closed(); }));
  EXPECT_EQ(service->status(), "Vaste toegang gestopt");
  EXPECT_FALSE(service->active());
  // Its session went with it, and nothing listens at its address any more.
  auto v = dial(Context(), paired.session.Address, paired.session.Fingerprint, paired.session.Secret);
  EXPECT_FALSE(v);
  EXPECT_FALSE(kolibrant::testing::RawClient(service->address()).connected());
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
