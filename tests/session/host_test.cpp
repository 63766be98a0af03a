#include <future>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "base/jpeg.h"
#include "base/json.h"
#include "fixtures.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

// One text answers a used invite, a join during another's question, a wrong secret and a passed
// deadline, so the reply does not tell which of these happened.
const std::string expiredInvite = "Deze uitnodiging is verlopen, bezet of ongeldig.";
// Answers a well-formed bearer header whose token is not the session's; a malformed header gets
// "Geen toegang." instead. The host ends its error bodies with a newline, which the tests add when
// they compare.
const std::string ended = "De sessie is beëindigd.";

}  // namespace

TEST(Host, RefusesAddressesThatAreNotAllowedLocalIPv4) {
  for (const char* address : {"8.8.8.8", "", "::1", "localhost", "192.168.1"}) {
    auto h = newHost(address, true, alwaysYes(), {}, {}, {}, fastTimings());
    ASSERT_FALSE(h) << address;
    EXPECT_EQ(h.error().text(), "Selecteer eerst een lokaal IPv4-adres.");
  }
}

TEST(Host, JoinAdmitsOnceAndAnswersTheSessionTokenAndControl) {
  auto h = startHost({.control = false});
  EXPECT_TRUE(h->invite().String().starts_with("KL2/127.0.0.1:"));
  Reply reply = call(*h, "POST", "/join", bearer(h->invite().Secret));
  ASSERT_EQ(reply.status, 200) << reply.error.text();
  EXPECT_EQ(reply.cacheControl, "no-store");
  EXPECT_EQ(reply.contentType, "");
  EXPECT_EQ(reply.body.back(), '\n');
  auto json = parseFirstJson(reply.body, 1024);
  ASSERT_TRUE(json);
  ASSERT_TRUE(json->is_object());
  EXPECT_EQ(json->begin().key(), "Control");  // nlohmann sorts keys; the order is checked below
  // Finding this at position 0 pins Token as the first member; the next check, with the closing
  // brace and newline, pins Control as the last.
  EXPECT_EQ(reply.body.find("{\"Token\":\""), 0u);
  EXPECT_NE(reply.body.find("\",\"Control\":false}\n"), std::string::npos);
  EXPECT_EQ((*json)["Token"].get<std::string>().size(), 32u);
  EXPECT_EQ(h->peer(), "127.0.0.1");
  // The token in the reply and the one the host keeps must be the same string, since later
  // requests are compared with it.
  EXPECT_EQ(h->session(), (*json)["Token"].get<std::string>());

  // The secret is right but spent: the first join used it up, so the second is refused just as a
  // wrong secret would be.
  Reply again = call(*h, "POST", "/join", bearer(h->invite().Secret));
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(again.body, expiredInvite + "\n");
  EXPECT_EQ(again.contentType, "text/plain; charset=utf-8");
  EXPECT_EQ(again.cacheControl, "no-store");
}

// The cases pin the order of checks: first the shape of the header, then the secret or token, and
// the route last. So /nowhere gives 403 to a caller without a valid token and 404 only to the
// admitted helper. The scheme is matched by case, "bearer" being refused, and the invite's secret
// does not count as a token outside /join.
TEST(Host, AuthorizationRulesOnEveryPath) {
  auto h = startHost({});
  std::string token = admit(*h);
  struct Case {
    std::string method, path, authorization;
    int status;
    std::string message;
  } cases[] = {
      {"GET", "/frame", "", 403, "Geen toegang."},
      {"POST", "/join", "bearer " + h->invite().Secret, 403, "Geen toegang."},
      {"POST", "/input", "Bearer" + token, 403, "Geen toegang."},
      {"GET", "/nowhere", "Basic abc", 403, "Geen toegang."},
      {"GET", "/frame", bearer("wrong"), 403, ended},
      {"POST", "/input", bearer(token + "x"), 403, ended},
      {"POST", "/leave", bearer("x"), 403, ended},
      {"POST", "/leave", bearer(""), 403, "Geen toegang."},  // the trailing space does not survive as a header value
      {"GET", "/nowhere", bearer(h->invite().Secret), 403, ended},
      {"POST", "/join", bearer("wrong"), 403, expiredInvite},
      {"GET", "/nowhere", bearer(token), 404, "404 page not found"},
      {"GET", "/join", bearer(token), 404, "404 page not found"},
      {"GET", "/frame/", bearer(token), 404, "404 page not found"},
      {"GET", "/Frame", bearer(token), 404, "404 page not found"},
      {"POST", "/frame", bearer(token), 404, "404 page not found"},
  };
  // One client sends all the cases in turn, so a refusal must not keep its next request from being
  // answered.
  PinnedClient client = clientFor(*h);
  for (const auto& c : cases) {
    Reply reply = call(client, c.method, c.path, c.authorization);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << c.authorization;
    EXPECT_EQ(reply.body, c.message + "\n") << c.method << " " << c.path;
    EXPECT_EQ(reply.cacheControl, "no-store");
  }
  // The query string plays no part.
  EXPECT_EQ(call(client, "GET", "/frame?x=1", bearer(token)).status, 200);
}

// Three joins use the same secret. The first question is answered no at once; the second is
// answered yes, but only after the 150 ms wait has ended, which must count as a no; the third is
// answered yes in time and admits the helper.
TEST(Host, RefusedOrLateApprovalLeavesTheInviteUsable) {
  std::atomic<int> asked = 0;
  std::atomic<bool> answer = false;
  auto timings = fastTimings();
  timings.approvalWait = 150ms;
  auto h = startHost({.ask =
                          [&](const Context& ctx, const std::string&) {
                            int n = ++asked;
                            if (n == 2) ctx.wait();  // answers yes, but only after the wait ran out
                            return n == 2 || answer.load();
                          },
                      .timings = timings});
  const std::string refused = "De andere pc heeft geen toestemming gegeven.\n";
  EXPECT_EQ(call(*h, "POST", "/join", bearer(h->invite().Secret)).body, refused);
  EXPECT_EQ(call(*h, "POST", "/join", bearer(h->invite().Secret)).body, refused);
  answer = true;
  EXPECT_EQ(call(*h, "POST", "/join", bearer(h->invite().Secret)).status, 200);
  // Three questions for three joins: an earlier refusal is not remembered, the owner is asked anew
  // each time.
  EXPECT_EQ(asked, 3);
}

TEST(Host, SecondJoinWhileAskingIsRefusedAtOnce) {
  std::latch asking(1);
  std::promise<void> release;
  auto released = release.get_future().share();
  auto h = startHost({.ask = [&](const Context&, const std::string&) {
    asking.count_down();
    released.wait();
    return true;
  }});
  // This join runs on its own thread because its reply cannot come before the callback returns.
  // Waiting for the latch then makes sure the question is open when the second join is sent.
  auto first = std::async(std::launch::async, [&] { return call(*h, "POST", "/join", bearer(h->invite().Secret)); });
  asking.wait();
  Reply second = call(*h, "POST", "/join", bearer(h->invite().Secret));
  EXPECT_EQ(second.status, 403);
  EXPECT_EQ(second.body, expiredInvite + "\n");
  // Must come before first.get(): the callback waits for this value, and the first join waits for
  // the callback.
  release.set_value();
  EXPECT_EQ(first.get().status, 200);
}

TEST(Host, ApprovalEndsWhenTheHelpersConnectionGoesAway) {
  std::promise<bool> endedEarly;
  auto timings = fastTimings();
  // Far longer than the client's 300 ms, so the host's own limit cannot be what ends the question.
  timings.approvalWait = 20s;
  auto h = startHost({.ask =
                          [&](const Context& ctx, const std::string&) {
                            // True means the context ended within the 10 s, false that the time
                            // ran out first. The callback then still says yes, to a caller that is
                            // gone.
                            endedEarly.set_value(ctx.waitFor(10s));
                            return true;
                          },
                      .timings = timings});
  PinnedClient client = clientFor(*h);
  Context callerCtx = Context().withTimeout(300ms);
  auto reply = client.send(callerCtx, "POST", "/join", bearer(h->invite().Secret), {}, 1024);
  EXPECT_FALSE(reply);
  EXPECT_TRUE(reply.error().is(ErrorKind::timeout));
  // The clock starts after the client gave up. Less than 5 s from here shows that the lost
  // connection ended the question, not the callback's own 10 s.
  auto started = Clock::now();
  EXPECT_TRUE(endedEarly.get_future().get());
  EXPECT_LT(Clock::now() - started, 5s);
  // The join that nobody waits for anymore admitted nobody, and the invite stays open.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(h->session(), "");
}

TEST(Host, StopEndsAWaitingApprovalAndRunsOnStopOnce) {
  StopCounter stops;
  // Two latches order the threads: `asking` holds the stop back until the question is open, and
  // `answered` holds the checks back until the callback has stored what it saw.
  std::latch asking(1);
  std::latch answered(1);
  std::atomic<bool> sawEnd = false;
  auto timings = fastTimings();
  timings.approvalWait = 20s;
  auto h = startHost({.ask =
                          [&](const Context& ctx, const std::string&) {
                            asking.count_down();
                            sawEnd = ctx.waitFor(10s);
                            answered.count_down();
                            return true;
                          },
                      .onStop = stops.function(),
                      .timings = timings});
  auto join = std::async(std::launch::async, [&] { return call(*h, "POST", "/join", bearer(h->invite().Secret)); });
  asking.wait();
  // The first stop has to end the open question; the second finds the host already stopped and
  // must not run onStop again.
  h->stop();
  h->stop();
  Reply reply = join.get();
  // The helper may hear of the stop before the question has noticed it.
  answered.wait();
  EXPECT_TRUE(sawEnd);
  // Depending on timing the join may get a refusal or just lose its connection, so only an
  // admission is ruled out.
  EXPECT_NE(reply.status, 200);
  EXPECT_EQ(stops.count(), 1);
  EXPECT_EQ(h->session(), "");
}

TEST(Host, FramesAreJpegAndTwoAtOnceGiveOneBusy) {
  std::latch capturing(1);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> captures = 0;
  auto h = startHost({.capture = [&]() -> Result<Image> {
    // Only the first capture parks. Later ones must pass straight through, also because counting a
    // latch down below zero is undefined.
    if (++captures == 1) {
      capturing.count_down();
      released.wait();
    }
    return syntheticScreen(320, 200);
  }});
  std::string token = admit(*h);
  auto first = std::async(std::launch::async, [&] { return call(*h, "GET", "/frame", bearer(token)); });
  capturing.wait();
  auto started = Clock::now();
  Reply busy = call(*h, "GET", "/frame", bearer(token));
  // The second request must be turned away while the first still holds the capture; had it queued,
  // it would hang here, since the release comes only afterwards.
  EXPECT_LT(Clock::now() - started, 2s);
  EXPECT_EQ(busy.status, 429);
  EXPECT_EQ(busy.body, "Beeld is bezet.\n");
  release.set_value();
  Reply frame = first.get();
  ASSERT_EQ(frame.status, 200);
  EXPECT_EQ(frame.contentType, "image/jpeg");
  EXPECT_EQ(frame.cacheControl, "no-store");
  // The size is read from the JPEG data itself, so this shows that the body is a picture with the
  // captured 320 by 200 pixels and not just labelled as one.
  auto size = readJpegSize(asBytes(frame.body));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 320);
  EXPECT_EQ(size->height, 200);
  // The slot is free again once the picture went out.
  EXPECT_EQ(call(*h, "GET", "/frame", bearer(token)).status, 200);
}

TEST(Host, CaptureErrorIs503WithItsText) {
  // The callback's error text becomes the body unchanged, apart from the added newline.
  auto h = startHost({.capture = []() -> Result<Image> { return fail("Schermopname mislukt."); }});
  std::string token = admit(*h);
  Reply reply = call(*h, "GET", "/frame", bearer(token));
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.body, "Schermopname mislukt.\n");
}

// An event is checked for size, form and values before the control right is looked at. That is why
// the host without control answers 400 to an unknown kind and 403 only to a valid event.
TEST(Host, InputIsCheckedBeforeTheControlRight) {
  InputRecorder recorder;
  auto withControl = startHost({.input = recorder.function()});
  auto viewOnly = startHost({.control = false, .input = recorder.function()});
  std::string token = admit(*withControl);
  std::string viewOnlyToken = admit(*viewOnly);
  // The text is pasted in without escaping so that malformed bytes reach the host as they are;
  // nlohmann's dump would by default throw on invalid UTF-8.
  auto textEvent = [](const std::string& text) { return R"({"Kind":"text","Text":")" + text + "\"}"; };
  std::string padded = R"({"Kind":"enter"})";
  // Spaces fill the body up to exactly 12288 bytes, the largest size accepted. The case after it
  // adds one more space and gets 400.
  padded += std::string(12288 - padded.size(), ' ');
  struct Case {
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {R"({"Kind":"click","X":0.5,"Y":0.25})", 204, ""},
      {padded, 204, ""},
      {padded + " ", 400, "Ongeldige invoer."},
      {R"({"Kind":"click","X":1.5,"Y":0.25})", 400, "Ongeldige invoer."},
      {R"({"Kind":"Click","X":0.5,"Y":0.25})", 400, "Ongeldige invoer."},
      {R"({"Kind":"text","Text":")" + std::string(512, 'a') + "\"}", 204, ""},
      {R"({"Kind":"text","Text":")" + std::string(513, 'a') + "\"}", 400, "Ongeldige invoer."},
      // A malformed byte reads as U+FFFD, one UTF-16 unit each.
      {textEvent("a\xFF" "b"), 204, ""},
      {textEvent(std::string(512, '\xFF')), 204, ""},
      {textEvent(std::string(513, '\xFF')), 400, "Ongeldige invoer."},
      {textEvent("\x80"), 204, ""},
      {textEvent("\xED\xA0\x80"), 204, ""},
      {textEvent("\xC0\xAF"), 204, ""},
      {textEvent("ab\xE2\x82"), 204, ""},
      {R"({"Kind":"click","X":"0.5"})", 400, "Ongeldige invoer."},
      {"not json", 400, "Ongeldige invoer."},
      {std::string(100 * 1024, '{'), 400, "Ongeldige invoer."},
  };
  PinnedClient client = clientFor(*withControl);
  for (const auto& c : cases) {
    Reply reply = call(client, "POST", "/input", bearer(token), c.body);
    EXPECT_EQ(reply.status, c.status) << c.body.substr(0, 60);
    EXPECT_EQ(reply.body, c.message.empty() ? "" : c.message + "\n");
  }
  // Nine of the cases expect 204, and only those may reach the recorder. Index 3 is the event with
  // \xFF between a and b, so adding an accepted case before it shifts the index.
  ASSERT_EQ(recorder.events().size(), 9u);
  EXPECT_EQ(recorder.events()[3].Text, "a\uFFFDb");

  Reply refused = call(*viewOnly, "POST", "/input", bearer(viewOnlyToken), R"({"Kind":"enter"})");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, "Bediening is uitgeschakeld.\n");
  EXPECT_EQ(call(*viewOnly, "POST", "/input", bearer(viewOnlyToken), R"({"Kind":"jump"})").status, 400);
  // Both hosts share the recorder, so an unchanged count shows that neither of the last two
  // requests got through.
  EXPECT_EQ(recorder.events().size(), 9u);
}

// Pointing is taken only where it is offered, checked like any event, limited in rate, and
// allowed while the helper may only watch; real input there is still refused.
TEST(Host, PointingIsOfferedCheckedLimitedAndAllowedWhileOnlyWatching) {
  PointRecorder points;
  InputRecorder inputs;
  auto timings = fastTimings();
  timings.pointInterval = 1h;  // a second point always comes too soon
  // This host never offers pointing, so the same point that the other host accepts is answered
  // with 400 here, like any invalid event.
  auto plain = startHost({.control = false, .input = inputs.function()});
  auto h = startHost({.control = false, .input = inputs.function(), .timings = timings});
  EXPECT_TRUE(h->offers().empty());
  h->offerPointing(points.function());
  EXPECT_EQ(h->offers(), (WireList{{"point", ""}}));
  const std::string plainToken = admit(*plain);
  const std::string token = admit(*h);
  auto point = [](const std::string& members) { return R"({"Kind":"point",)" + members + "}"; };
  EXPECT_EQ(call(*plain, "POST", "/input", bearer(plainToken), point(R"("X":0.5,"Y":0.5)")).status, 400);

  // The order matters. The four invalid points come first and must not use up the rate limit, or
  // the valid fifth would get 429. The sixth is valid too but falls within the hour, and the click
  // fails on the missing control right.
  const struct {
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {point(R"("X":1.5,"Y":0.5)"), 400, "Ongeldige invoer."},
      {point(R"("X":0.5,"Y":-0.01)"), 400, "Ongeldige invoer."},
      {point(R"("X":0.5,"Y":0.5,"Text":"a")"), 400, "Ongeldige invoer."},
      {point(R"("X":"0.5","Y":0.5)"), 400, "Ongeldige invoer."},
      {point(R"("X":0.25,"Y":0.75)"), 204, ""},
      {point(R"("X":0.5,"Y":0.5)"), 429, "Te veel aanwijzingen. Wacht even."},
      {R"({"Kind":"click","X":0.5,"Y":0.5})", 403, "Bediening is uitgeschakeld."},
  };
  PinnedClient client = clientFor(*h);
  for (const auto& c : cases) {
    Reply reply = call(client, "POST", "/input", bearer(token), c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.body, c.message.empty() ? "" : c.message + "\n") << c.body;
  }
  // The limit is already used up here, so 403 instead of 429 shows that the token is checked
  // before the rate.
  EXPECT_EQ(call(client, "POST", "/input", bearer(token + "x"), point(R"("X":0,"Y":0)")).status, 403);
  // 0.25 and 0.75 are exact in binary, so comparing doubles for equality holds.
  EXPECT_EQ(points.points(), (std::vector<std::pair<double, double>>{{0.25, 0.75}}));
  EXPECT_TRUE(inputs.events().empty());
}

// A valid event whose handler fails gets the same status as an invalid one; only the body tells
// the two apart.
TEST(Host, InputErrorReachesTheHelperAs400WithItsText) {
  auto h = startHost({.input = [](const event&) -> Status { return fail("Invoer is mislukt."); }});
  std::string token = admit(*h);
  Reply reply = call(*h, "POST", "/input", bearer(token), R"({"Kind":"enter"})");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, "Invoer is mislukt.\n");
}

TEST(Host, LeaveAnswersThenStopsOnce) {
  StopCounter stops;
  auto h = startHost({.onStop = stops.function()});
  std::string token = admit(*h);
  Reply reply = call(*h, "POST", "/leave", bearer(token));
  EXPECT_EQ(reply.status, 204);
  EXPECT_EQ(reply.cacheControl, "no-store");
  // The stop follows the reply, so it may not have happened yet when the 204 arrives.
  ASSERT_TRUE(stops.waitFor(5s));
  h->stop();
  EXPECT_EQ(stops.count(), 1);
  EXPECT_EQ(h->ended(), HostEnd::helperLeft);  // the later stop changes nothing
  EXPECT_EQ(h->session(), "");
  // The host may refuse the connection or answer with an error; only a served frame would be
  // wrong.
  Reply after = call(*h, "GET", "/frame", bearer(token));
  EXPECT_FALSE(after.ok() && after.status == 200);
}

TEST(Host, QuietHelperIsDroppedButAPollingOneStays) {
  auto timings = fastTimings();
  // A poll about every 100 ms keeps well inside this limit, and the 900 ms of polling cover it
  // three times, so the busy host survives only if each request restarts the count. The quiet
  // host, checked every 50 ms, is due soon after 300 ms.
  timings.idleLimit = 300ms;
  timings.watchdogTick = 50ms;
  StopCounter quietStops, busyStops;
  auto quiet = startHost({.onStop = quietStops.function(), .timings = timings});
  auto busy = startHost({.onStop = busyStops.function(), .timings = timings});
  admit(*quiet);
  std::string token = admit(*busy);
  auto admitted = Clock::now();
  PinnedClient client = clientFor(*busy);
  while (Clock::now() - admitted < 900ms) {
    EXPECT_EQ(call(client, "GET", "/frame", bearer(token)).status, 200);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(quietStops.count(), 1);
  EXPECT_EQ(busyStops.count(), 0);
  EXPECT_EQ(quiet->ended(), HostEnd::unreachable);
  EXPECT_EQ(busy->ended(), HostEnd::running);
}

TEST(Host, UnjoinedHostStopsAtTheEndOfItsLifetime) {
  auto timings = fastTimings();
  timings.lifetime = 200ms;
  timings.watchdogTick = 5s;  // the lifetime end does not wait for a tick
  StopCounter stops;
  // Taken before the host starts, so at least the full 200 ms must have passed at the end; staying
  // under 2 s shows that the 5 s tick was not waited for.
  auto started = Clock::now();
  auto h = startHost({.onStop = stops.function(), .timings = timings});
  ASSERT_TRUE(stops.waitFor(3s));
  EXPECT_EQ(h->ended(), HostEnd::timeUp);
  EXPECT_GE(Clock::now() - started, 200ms);
  EXPECT_LT(Clock::now() - started, 2s);
}

TEST(Host, PastTheDeadlineNeitherInviteNorTokenIsAccepted) {
  auto h = startHost({});
  // A second, unjoined host is needed because joining uses up the invite: the first shows that a
  // valid token expires, this one that an unused secret does.
  auto other = startHost({});
  std::string token = admit(*h);
  h->expireAt(Clock::now());
  other->expireAt(Clock::now());
  EXPECT_EQ(call(*h, "GET", "/frame", bearer(token)).body, ended + "\n");
  EXPECT_EQ(call(*other, "POST", "/join", bearer(other->invite().Secret)).body, expiredInvite + "\n");
}

// The owner frees the screen once `stop` returned: a capture under way is waited for, and
// a request that comes after the stop captures nothing.
TEST(Host, StopWaitsForARunningCaptureAndNoneStartsAfter) {
  // A promise and not a latch, because the wait for it below has a time limit and std::latch
  // offers no timed wait.
  std::promise<void> capturing;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> captures = 0;
  std::atomic<bool> captureEnded = false;
  auto h = startHost({.capture = [&]() -> Result<Image> {
    if (++captures == 1) {
      capturing.set_value();
      released.wait();
      captureEnded = true;
    }
    return syntheticScreen(64, 48);
  }});
  std::string token = admit(*h);
  PinnedClient late = clientFor(*h);
  auto first = std::async(std::launch::async, [&] { return call(*h, "GET", "/frame", bearer(token)); });
  ASSERT_EQ(capturing.get_future().wait_for(10s), std::future_status::ready);
  auto stopping = std::async(std::launch::async, [&] {
    h->stop();
    // Read directly after stop returned, so it is true only if the stop waited for the capture to
    // finish.
    return captureEnded.load();
  });
  // The capture is still parked, so a stop that is ready within 200 ms did not wait for it.
  const bool returnedEarly = stopping.wait_for(200ms) == std::future_status::ready;
  release.set_value();
  EXPECT_FALSE(returnedEarly);
  EXPECT_TRUE(stopping.get());
  (void)first.get();
  EXPECT_FALSE(call(late, "GET", "/frame", bearer(token)).ok());
  EXPECT_EQ(captures, 1);
}
