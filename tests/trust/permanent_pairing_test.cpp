#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "permanent_fixture.h"
#include "trust/names.h"
#include "trust/pairing.h"

using namespace kolibrant;
using namespace kolibrant::trusttest;
using kolibrant::testing::bearer;
using kolibrant::testing::errorText;

TEST_F(PermanentPair, SecondPairingWhileTheOwnerIsAskedIsRefused) {
  start();
  std::promise<bool> decision;
  auto decided = decision.get_future().share();
  answers.answer([decided](const Context&) { return decided.get(); });
  std::string pairing = code();
  auto first = std::async(std::launch::async, [&] { return pairHelper(pairing); });
  ASSERT_TRUE(answers.waitForQuestions(1, 5s));

  EXPECT_EQ(errorText(pairHelper(pairing)), keyRefusedMessage);
  // Status queries go on while the owner is asked.
  EXPECT_EQ(service->status(), "Bereikbaar voor gekoppelde helpers");
  decision.set_value(true);
  auto paired = first.get();
  EXPECT_TRUE(paired) << paired.error().text();
  EXPECT_EQ(answers.questions().size(), 1u);
  EXPECT_EQ(ownerHelpers().size(), 1u);
}

TEST_F(PermanentPair, CodeReplacedDuringTheQuestionIsRefusedAfterAYes) {
  start();
  std::string replacement;
  answers.answer([&](const Context&) {
    replacement = code();
    return true;
  });
  EXPECT_EQ(errorText(pairHelper(code())), notAllowedMessage);
  EXPECT_TRUE(ownerHelpers().empty());
  EXPECT_FALSE(service->active());

  answers.answer({});
  auto paired = pairHelper(replacement);
  EXPECT_TRUE(paired) << paired.error().text();
}

TEST_F(PermanentPair, RefusedOrUnansweredPairingLeavesTheCodeUsable) {
  struct Case {
    const char* what;
    Owner::Answer answer;
  } cases[] = {
      {"no", [](const Context&) { return false; }},
      // A yes that comes after the question's time counts for nothing.
      {"yes too late", answerWhenDone(true)},
  };
  auto timings = fastPermanentTimings();
  timings.question = 150ms;
  start(timings);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pairing = code();
    answers.answer(c.answer);
    EXPECT_EQ(errorText(pairHelper(pairing)), notAllowedMessage);
    EXPECT_TRUE(ownerHelpers().empty());
    answers.answer({});
    EXPECT_TRUE(pairHelper(pairing));
    ASSERT_TRUE(owner->update([](deviceData& d) -> Status {
      d.Helpers.reset();
      return {};
    }));
    service->stopSession();
  }
}

TEST_F(PermanentPair, QuestionEndsWithItsTimeLimit) {
  auto timings = fastPermanentTimings();
  timings.question = 150ms;
  start(timings);
  DoneReason reason = DoneReason::notDone;
  answers.answer([&](const Context& ctx) {
    ctx.wait();
    reason = ctx.reason();
    return false;
  });
  EXPECT_EQ(errorText(pairHelper(code())), notAllowedMessage);
  EXPECT_EQ(reason, DoneReason::deadlineExceeded);
}

TEST_F(PermanentPair, FullHelperListRefusesTheStoreAndKeepsTheCode) {
  ASSERT_TRUE(owner->update([](deviceData& d) -> Status {
    d.Helpers.emplace();
    for (int i = 0; i < 32; ++i) d.Helpers->push_back(helperNumber(i));
    return {};
  }));
  start();
  auto before = listeningPorts();
#ifdef __linux__
  ASSERT_TRUE(before.contains(std::stoi(service->address().substr(service->address().find(':') + 1))));
#endif
  std::string pairing = code();

  EXPECT_EQ(errorText(pairHelper(pairing)), "Koppeling kon niet worden opgeslagen.");
  EXPECT_EQ(ownerHelpers().size(), 32u);
  EXPECT_FALSE(service->active());
  // The session host started for the pairing is gone again.
  EXPECT_TRUE(eventually([&] { return listeningPorts() == before; }));

  ASSERT_TRUE(service->revoke(helperNumber(0).ID));
  auto paired = pairHelper(pairing);
  EXPECT_TRUE(paired) << paired.error().text();
  EXPECT_EQ(ownerHelpers().size(), 32u);
}

TEST_F(PermanentPair, BusyPcRefusesPairingAndConnectingButAnswersStatus) {
  start();
  auto paired = pairAndSave(code());
  service->stopSession();
  available = false;

  EXPECT_EQ(errorText(pairHelper(code())), "Deze pc is bezet.");
  EXPECT_EQ(errorText(reconnect(Context(), paired.device)), "Deze pc is bezet.");
  EXPECT_EQ(checkDevice(Context(), paired.device).value_or("?"), "Online · beschikbaar");
  EXPECT_EQ(answers.questions().size(), 1u);
  EXPECT_EQ(ownerHelpers().size(), 1u);
  EXPECT_FALSE(service->active());
}

TEST_F(PermanentPair, SessionNobodyJoinsIsStoppedAndAJoinedOneIsKept) {
  auto timings = fastPermanentTimings();
  timings.unjoined = 300ms;
  start(timings);
  auto paired = pairAndSave(code());
  service->stopSession();
  // The owner is told of each session, with its host, from its admission on.
  struct Told {
    std::mutex mu;
    std::vector<std::shared_ptr<host>> sessions;
    std::vector<std::string> helpers;
  };
  auto told = std::make_shared<Told>();
  // Weak: the sessions it holds keep this callback.
  auto news = [weak = std::weak_ptr<Told>(told)](const std::shared_ptr<host>& session, const std::string& helper) {
    auto told = weak.lock();
    if (!told) return;
    std::lock_guard lock(told->mu);
    told->helpers.push_back(helper);
    if (told->sessions.empty() || told->sessions.back() != session) told->sessions.push_back(session);
  };
  service->onSession(news);
  auto toldOf = [told] {
    std::lock_guard lock(told->mu);
    return told->sessions;
  };

  auto unjoined = requestPermanent(
      Context(), Invite{paired.device.Address, owner->identity()->fingerprint, paired.device.Token}, "/connect", "");
  ASSERT_TRUE(unjoined) << unjoined.error().text();
  EXPECT_EQ(service->status(), "Verbonden met Helper-pc");
  ASSERT_TRUE(eventually([&] { return service->status() == "Bereikbaar voor gekoppelde helpers"; }));
  auto late = parseInvite(unjoined->Invite);
  EXPECT_FALSE(dial(Context(), late->Address, late->Fingerprint, late->Secret));
  ASSERT_EQ(toldOf().size(), 1u);
  EXPECT_EQ(toldOf()[0]->ended(), HostEnd::unjoined) << "never joined: not stopped by anyone";
  EXPECT_FALSE(toldOf()[0]->joined());

  auto joined = reconnect(Context(), paired.device);
  ASSERT_TRUE(joined) << joined.error().text();
  std::this_thread::sleep_for(2 * timings.unjoined);
  EXPECT_TRUE(service->active());
  EXPECT_TRUE((*joined)->frame(Context()));
  ASSERT_EQ(toldOf().size(), 2u);
  EXPECT_TRUE(toldOf()[1]->joined());
  service->stopSession();
  EXPECT_EQ(toldOf()[1]->ended(), HostEnd::stoppedHere);
  std::lock_guard lock(told->mu);
  EXPECT_EQ(told->helpers, std::vector<std::string>(told->helpers.size(), "Helper-pc"));
}

TEST_F(PermanentPair, CloseEndsAnOpenQuestionAtOnce) {
  auto timings = fastPermanentTimings();
  timings.question = 60s;
  start(timings);
  std::promise<DoneReason> ended;
  answers.answer([&](const Context& ctx) {
    ctx.wait();
    ended.set_value(ctx.reason());
    return true;
  });
  auto pairing = std::async(std::launch::async, [&, c = code()] { return pairHelper(c); });
  ASSERT_TRUE(answers.waitForQuestions(1, 5s));

  service->close();
  auto reason = ended.get_future();
  ASSERT_EQ(reason.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(reason.get(), DoneReason::cancelled);
  EXPECT_FALSE(pairing.get());
  EXPECT_TRUE(ownerHelpers().empty());
  EXPECT_EQ(service->status(), "Vaste toegang gestopt");
  EXPECT_EQ(errorText(service->newPair(true)), "Vaste toegang is gestopt.");
}

TEST_F(PermanentPair, ListenerWithAnotherCertificateGetsNoCredential) {
  std::atomic<int> requests = 0;
  auto impostor = HttpsServer::start(
      "127.0.0.1", 0, kolibrant::testing::testCertificate().certificate, ServerLimits{},
      [&](ServerRequest&) {
        ++requests;
        return ServerResponse::text(500, "gezien");
      },
      {});
  ASSERT_TRUE(impostor);
  auto identity = owner->identity();
  std::string address = (*impostor)->localAddress();
  std::string pairing = pairingCode(address, identity->fingerprint, *secret());

  EXPECT_EQ(errorText(pairHelper(pairing)),
            "POST https://" + address + "/pair: De andere pc komt niet overeen met de sessiecode.");
  EXPECT_EQ(requests, 0);
  EXPECT_FALSE(helper->snapshot().Saved);
}

TEST_F(PermanentPair, ExpiredCodeIsRefused) {
  auto timings = fastPermanentTimings();
  timings.pairValidity = 50ms;
  start(timings);
  std::string pairing = code();
  std::this_thread::sleep_for(2 * timings.pairValidity);
  EXPECT_EQ(errorText(pairHelper(pairing)), keyRefusedMessage);
  EXPECT_TRUE(answers.questions().empty());
}

// Storing a new helper waits for a slow disk (a virus scanner, a busy drive). The
// service's status, which the window reads every second, and the helper's /status on
// another connection answer meanwhile; the pairing completes once the disk lets go.
TEST_F(PermanentPair, StatusAnswersWhileAPairingIsWrittenToASlowDisk) {
  start();
  const std::string pairing = code();
  storage.holdReplaces();
  auto paired = std::async(std::launch::async, [&] { return pairHelper(pairing); });
  const bool writing = storage.replaceHeld(10s);
  auto started = Clock::now();
  auto status = std::async(std::launch::async, [&] { return service->status(); });
  const bool answered = status.wait_for(1s) == std::future_status::ready;
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  auto other = std::async(std::launch::async, [&] { return post("/status", "Bearer " + std::string(32, 'A')); });
  const bool otherAnswered = other.wait_for(5s) == std::future_status::ready;
  storage.releaseReplaces();
  ASSERT_TRUE(writing);
  std::printf("status_during_slow_write_us: %lld\n", static_cast<long long>(took.count()));
  EXPECT_TRUE(answered);
  EXPECT_EQ(status.get(), "Bereikbaar voor gekoppelde helpers");
  EXPECT_TRUE(otherAnswered);
  EXPECT_EQ(other.get().status, 403);  // an unknown token, refused without waiting for the disk
  auto result = paired.get();
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(ownerHelpers().size(), 1u);
  EXPECT_EQ(service->status(), "Verbonden met Helper-pc");
}

// The owner makes a new code while an approved pairing waits for a slow disk: the
// pairing that finishes takes only its own code with it.
TEST_F(PermanentPair, CodeMadeWhileAPairingIsStoredStaysUsable) {
  start();
  const std::string first = code();
  storage.holdReplaces();
  auto paired = std::async(std::launch::async, [&] { return pairHelper(first); });
  const bool writing = storage.replaceHeld(10s);
  const std::string next = code();
  storage.releaseReplaces();
  ASSERT_TRUE(writing);
  auto result = paired.get();
  ASSERT_TRUE(result) << result.error().text();
  service->stopSession();

  auto second = pairHelper(next);
  EXPECT_TRUE(second) << second.error().text();
  EXPECT_EQ(ownerHelpers().size(), 2u);
  EXPECT_EQ(answers.questions().size(), 2u);
}

// A pairing that cannot be delivered while it is written to a slow disk (the service
// closes, or the helper goes away) leaves no helper behind that nobody holds a token of,
// and no session that keeps the pc busy.
TEST_F(PermanentPair, PairingThatCannotBeDeliveredDuringItsStoreLeavesNothing) {
  auto timings = fastPermanentTimings();
  // A question context that ends is then the helper going away, never its time limit.
  timings.question = 60s;
  struct Case {
    const char* what;
    bool closing;
  } cases[] = {{"the service closes", true}, {"the helper gives up", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start(timings);
    Context asked;
    std::mutex askedMu;
    answers.answer([&](const Context& ctx) {
      std::lock_guard lock(askedMu);
      asked = ctx;
      return true;
    });
    Context helperCtx = Context::background().withCancel();
    storage.holdReplaces();
    auto paired = std::async(std::launch::async,
                             [&, p = code()] { return pairDevice(helperCtx, p, helper->snapshot().Name); });
    const bool writing = storage.replaceHeld(10s);
    std::future<void> closing;
    bool ended = false;
    if (c.closing) {
      closing = std::async(std::launch::async, [&] { service->close(); });
      ended = eventually([&] { return service->closed(); });
    } else {
      helperCtx.cancel();
      std::lock_guard lock(askedMu);
      // The question's context ends with the request's: the service saw the helper go.
      ended = asked.waitFor(10s);
    }
    storage.releaseReplaces();
    if (closing.valid()) closing.get();
    ASSERT_TRUE(writing);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(paired.get());
    // The helper's side is done long before the service's: its request holds the service
    // while it runs, so ours is the only hold left once the store and what undoes it landed.
    ASSERT_TRUE(eventually([&] { return service.use_count() == 1; }));
    EXPECT_TRUE(ownerHelpers().empty());
    EXPECT_FALSE(service->active());
    service->close();
  }
}
