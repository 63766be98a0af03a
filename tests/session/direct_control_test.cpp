// The helper's own pointer and keys: offered only where the helper may control, taken in
// checked batches, and nothing left pressed however the session ends.
#include <thread>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "session/event_batch.h"
#include "session/viewer.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

// The events a host carried out and the moment its owner learnt that it stopped, in one
// order: "keydown Control", "release left 0.5 0.5", "stop".
class Journal {
 public:
  inputFunction input() {
    return [this](const event& e) -> Status {
      // Appended piece by piece: mingw's GCC 12 warns wrongly about a chain of + on strings.
      std::string line = e.Kind;
      line.append(1, ' ').append(e.Text);
      if (e.Kind == "release" || e.Kind == "press" || e.Kind == "move") {
        line.append(1, ' ').append(std::to_string(e.X).substr(0, 4));
        line.append(1, ' ').append(std::to_string(e.Y).substr(0, 4));
      }
      add(line);
      return {};
    };
  }
  std::function<void()> onStop() {
    return [this] { add("stop"); };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  // Waits until `line` is written, for at most `limit` (a bound for a broken host, not a
  // duration of the product).
  bool waitFor(const std::string& line, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return std::ranges::find(lines_, line) != lines_.end(); });
  }

 private:
  void add(std::string line) {
    {
      std::lock_guard lock(mu_);
      lines_.push_back(std::move(line));
    }
    cv_.notify_all();
  }
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

std::string batchOf(std::vector<event> events) { return encodeBatch(events); }

event key(const char* kind, const char* name) { return {kind, 0, 0, name}; }

// Holds Ctrl and Shift and the left button, after a move, in one batch.
const std::vector<event> holding = {
    {"move", 0.25, 0.5, ""}, key("keydown", "Control"), key("keydown", "Shift"), {"press", 0.5, 0.5, "left"},
    {"move", 0.75, 0.25, ""}};
const std::vector<std::string> heldLines = {"move  0.25 0.50", "keydown Control", "keydown Shift",
                                            "press left 0.50 0.50", "move  0.75 0.25"};
// What lets go of `holding`: newest first, the button where the pointer went last.
const std::vector<std::string> letGoLines = {"release left 0.75 0.25", "keyup Shift", "keyup Control"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(DirectControl, OfferedOnlyWhereTheHelperMayControlAndTakenInOrder) {
  Journal journal;
  auto controlled = startHost({.input = journal.input()});
  auto watched = startHost({.control = false, .input = journal.input()});
  auto helper = dial(Context(), controlled->invite().Address, controlled->invite().Fingerprint,
                     controlled->invite().Secret);
  auto watcher = dial(Context(), watched->invite().Address, watched->invite().Fingerprint, watched->invite().Secret);
  ASSERT_TRUE(helper && watcher);
  EXPECT_TRUE((*helper)->offered(handsOffer));
  EXPECT_FALSE((*watcher)->offered(handsOffer));

  // More than one batch holds: the viewer sends them one after the other, in order.
  std::vector<event> typing;
  std::vector<std::string> expected;
  for (int i = 0; i < 70; ++i) {
    const char* name = i % 2 == 0 ? "keydown" : "keyup";
    typing.push_back(key(name, "A"));
    expected.push_back(std::string(name).append(" A"));
  }
  typing.push_back({"text", 0, 0, "é"});
  expected.push_back("text é");
  ASSERT_TRUE((*helper)->sendBatch(Context(), typing));
  EXPECT_EQ(journal.lines(), expected);
  // More bytes than one batch may have: the viewer splits them too, rather than be refused.
  std::vector<event> longLines;
  std::string euros;
  for (int i = 0; i < 512; ++i) euros += "\u20ac";
  for (int i = 0; i < 12; ++i) {
    longLines.push_back({"text", 0, 0, euros});
    expected.push_back(std::string("text ").append(euros));
  }
  ASSERT_GT(encodeBatch(longLines).size(), batchBodyLimit);
  ASSERT_TRUE((*helper)->sendBatch(Context(), longLines));
  EXPECT_EQ(journal.lines(), expected);

  // A watching helper's viewer does not try; and the host refuses an array as it always has.
  EXPECT_FALSE((*watcher)->sendBatch(Context(), typing));
  Reply refused = call(*watched, "POST", "/input", bearer((*watcher)->token()), batchOf({key("keydown", "A")}));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "Ongeldige invoer.\n");
  EXPECT_EQ(journal.lines().size(), expected.size());
}

TEST(DirectControl, ABadBatchIsRefusedWholeAndInjectsNothing) {
  Journal journal;
  auto h = startHost({.input = journal.input()});
  std::string token = admit(*h);
  const event good = key("keydown", "Tab");
  event noTurn{"wheel", 0.5, 0.5, ""};
  struct Case {
    const char* what;
    std::string token;
    std::string body;
    int status;
    std::string message;
  };
  const std::string invalid = "Ongeldige invoer.";
  const Case cases[] = {
      {"an unknown key after a good one", token, batchOf({good, key("keydown", "Hyper")}), 400, invalid},
      {"a press off the screen", token, batchOf({good, {"press", 1.5, 0, "left"}}), 400, invalid},
      {"a wheel without its turn", token, batchOf({good, noTurn}), 400, invalid},
      {"pointing in a batch", token, batchOf({good, {"point", 0.5, 0.5, ""}}), 400, invalid},
      {"one event too many", token, batchOf(std::vector<event>(maxBatchEvents + 1, good)), 400, invalid},
      {"an empty batch", token, "[]", 400, invalid},
      {"a malformed array", token, R"([{"Kind":"keydown","Text":"Tab"},)", 400, invalid},
      {"more than a batch's bytes", token, std::string("[").append(batchBodyLimit, ' ').append("]"), 400, invalid},
      {"a direct kind alone, outside a batch", token, encodeEvent({"move", 0.5, 0.5, ""}), 400, invalid},
      {"a wrong token", token + "x", batchOf({good}), 403, "De sessie is beëindigd."},
      {"a good batch, to see the checks pass it", token, batchOf({good, key("keyup", "Tab")}), 204, ""},
  };
  for (const Case& c : cases) {
    Reply reply = call(*h, "POST", "/input", bearer(c.token), c.body);
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_EQ(reply.body, c.message.empty() ? "" : c.message + "\n") << c.what;
  }
  EXPECT_EQ(journal.lines(), (std::vector<std::string>{"keydown Tab", "keyup Tab"}));
}

TEST(DirectControl, ABatchOnAMonitorThatIsGoneInjectsNothing) {
  MonitorDesk desk({{0, 0, 320, 200}, {-240, 20, 240, 160}});
  auto h = startHost({.capture = desk.capture(), .input = desk.input()});
  h->offerMonitors(desk.monitors());
  std::string token = admit(*h);
  event there{"press", 0.5, 0.5, "left"};
  there.Monitor = 2;
  Reply reply = call(*h, "POST", "/input", bearer(token), batchOf({key("keydown", "Shift"), there}));
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, "Dit scherm is er niet meer. Kies een ander scherm.\n");
  EXPECT_FALSE(desk.anyInput());
  there.Monitor = 1;
  EXPECT_EQ(call(*h, "POST", "/input", bearer(token), batchOf({there})).status, 204);
  auto got = desk.takeInput();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, (MonitorArea{-240, 20, 240, 160}));
  // The button is let go on the monitor it went down on.
  h->stop();
  got = desk.takeInput();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first.Kind, "release");
  EXPECT_EQ(got[0].second, (MonitorArea{-240, 20, 240, 160}));
}

TEST(DirectControl, AHelperBeyondTheRateIsToldToWaitAndNothingOfThatBatchHappens) {
  Journal journal;
  auto timings = fastTimings();
  timings.directEventsPerSecond = 1;  // a burst of one full batch, then one a second
  auto h = startHost({.input = journal.input(), .timings = timings});
  std::string token = admit(*h);
  const std::string full = batchOf(std::vector<event>(maxBatchEvents, {"move", 0.5, 0.5, ""}));
  EXPECT_EQ(call(*h, "POST", "/input", bearer(token), full).status, 204);
  // A second full batch would take a minute of this rate to earn.
  const std::string again = batchOf(std::vector<event>(maxBatchEvents, key("keydown", "Escape")));
  Reply refused = call(*h, "POST", "/input", bearer(token), again);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body, "Te veel invoer. Wacht even.\n");
  EXPECT_EQ(journal.lines().size(), maxBatchEvents);
  // A plain event is not a direct one and keeps its way.
  EXPECT_EQ(call(*h, "POST", "/input", bearer(token), R"({"Kind":"enter"})").status, 204);
}

// Each way a session ends lets go of what the helper held, after it was pressed and before
// the owner hears of the end.
TEST(DirectControl, EveryEndingLetsGoOfWhatIsHeldBeforeTheOwnerHears) {
  struct Case {
    const char* what;
    HostEnd end;
    std::function<void(HostTimings&)> shorten;
    std::function<void(host&, const std::string& token)> endIt;
  };
  const Case cases[] = {
      {"stopped here (the window, the presence bar, the owner revoking)", HostEnd::stoppedHere,
       [](HostTimings&) {}, [](host& h, const std::string&) { h.stop(); }},
      {"the helper left", HostEnd::helperLeft, [](HostTimings&) {},
       [](host& h, const std::string& token) { call(h, "POST", "/leave", bearer(token)); }},
      // Long enough for the join and the batch on a busy machine; the quiet rule waits.
      {"time up", HostEnd::timeUp,
       [](HostTimings& t) {
         t.lifetime = 2s;
         t.heldQuietLimit = 10min;
       },
       [](host&, const std::string&) {}},
      {"the helper went quiet", HostEnd::unreachable,
       [](HostTimings& t) {
         t.idleLimit = 1s;
         t.heldQuietLimit = 10min;  // so that the idle limit is what acts
       },
       [](host&, const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Journal journal;
    HostTimings timings = fastTimings();
    c.shorten(timings);
    auto h = startHost({.input = journal.input(), .onStop = journal.onStop(), .timings = timings});
    std::string token = admit(*h);
    ASSERT_EQ(call(*h, "POST", "/input", bearer(token), batchOf(holding)).status, 204);
    c.endIt(*h, token);
    ASSERT_TRUE(journal.waitFor("stop"));
    EXPECT_EQ(h->ended(), c.end);
    EXPECT_EQ(journal.lines(), joined(joined(heldLines, letGoLines), {"stop"}));
  }
}

TEST(DirectControl, AHelperQuietWhileHoldingHasLetGoButOneWhoKeepsAskingHasNot) {
  Journal journal;
  auto timings = fastTimings();
  timings.heldQuietLimit = 600ms;
  auto h = startHost({.input = journal.input(), .timings = timings});
  std::string token = admit(*h);
  PinnedClient client = clientFor(*h);
  ASSERT_EQ(call(client, "POST", "/input", bearer(token), batchOf(holding)).status, 204);
  // Frames keep coming, as from a helper who holds the button still: nothing is let go.
  const auto asking = Clock::now();
  while (Clock::now() - asking < 3 * timings.heldQuietLimit) {
    EXPECT_EQ(call(client, "GET", "/frame", bearer(token)).status, 200);
    std::this_thread::sleep_for(25ms);
  }
  EXPECT_EQ(journal.lines(), heldLines);
  ASSERT_TRUE(journal.waitFor("keyup Control"));
  EXPECT_EQ(journal.lines(), joined(heldLines, letGoLines));
  EXPECT_EQ(h->ended(), HostEnd::running) << "the session goes on";
  // What is pressed again is held again, and let go again when the helper falls quiet.
  ASSERT_EQ(call(client, "POST", "/input", bearer(token), batchOf({key("keydown", "Alt")})).status, 204);
  ASSERT_TRUE(journal.waitFor("keyup Alt"));
  h->stop();
  EXPECT_EQ(journal.lines().back(), "keyup Alt") << "nothing is let go twice";
}
