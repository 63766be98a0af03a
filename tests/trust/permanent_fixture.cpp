/*
 * Supports tests in which a helper pc pairs with an owner pc inside one process. `SetUp` loads a
 * vault for each, `start` runs the permanent host on the owner's vault, and the pairing helpers
 * carry a code from that host to the helper. A test must call `start` before it asks for a code or
 * posts a request. The host calls back into fixture members, so `TearDown` closes it while they
 * still exist.
 */
#include "permanent_fixture.h"

#include <fstream>
#include <sstream>

#include "base/encoding.h"
#include "synthetic_screen.h"
#include "trust/names.h"

#ifdef __linux__
#include <filesystem>
#endif

namespace kolibrant::trusttest {

PermanentTimings fastPermanentTimings() {
  PermanentTimings t;
  t.question = 5s;
  t.unjoined = 20s;
  t.server.idleTimeout = 2s;
  t.session = testing::fastTimings();
  return t;
}

// The returned function keeps `this`, so the `Owner` must outlive whatever holds it.
approval Owner::function() {
  return [this](const Context& ctx, const std::string& question) {
    Answer how;
    {
      std::lock_guard lock(mu_);
      questions_.push_back(question);
      how = answer_;
    }
    // Notifies and answers outside the lock: an answer may block until its context ends, and
    // meanwhile `questions` and `waitForQuestions` must be able to take the lock.
    cv_.notify_all();
    return how ? how(ctx) : true;
  };
}

// Affects later questions only; one already being answered runs on its own copy.
void Owner::answer(Answer how) {
  std::lock_guard lock(mu_);
  answer_ = std::move(how);
}

std::vector<std::string> Owner::questions() const {
  std::lock_guard lock(mu_);
  return questions_;
}

// Counts from the start of the test, not from this call, so it returns at once when enough
// questions were asked earlier.
bool Owner::waitForQuestions(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return questions_.size() >= count; });
}

Owner::Answer answerWhenDone(bool reply) {
  return [reply](const Context& ctx) {
    ctx.wait();
    return reply;
  };
}

void PermanentPair::SetUp() {
  auto loadedOwner = storage.load(ownerFolder.path() / "device-v1.dat", "Eigenaar-pc");
  auto loadedHelper = storage.load(helperFolder.path() / "device-v1.dat", "Helper-pc");
  ASSERT_TRUE(loadedOwner && loadedHelper);
  owner = *loadedOwner;
  helper = *loadedHelper;
  ASSERT_TRUE(owner->update([](deviceData& d) -> Status {
    d.Enabled = true;
    d.BindIP = "127.0.0.1";
    return {};
  }));
}

void PermanentPair::TearDown() {
  client.reset();
  // A test that never called `start` has no service to close.
  if (service) service->close();
  service.reset();
}

void PermanentPair::start(PermanentTimings timings) {
  auto started = newPermanent(
      owner, "127.0.0.1", 0, answers.function(), [] { return Result<Image>(testing::syntheticScreen(320, 200)); },
      input.function(), [this] { return available.load(); }, timings);
  ASSERT_TRUE(started) << started.error().text();
  service = std::move(*started);
}

// A failure is recorded but does not stop the test; the caller then gets an empty code.
std::string PermanentPair::code(bool control) {
  auto issued = service->newPair(control);
  EXPECT_TRUE(issued) << issued.error().text();
  return issued ? *issued : std::string();
}

Result<pairedDevice> PermanentPair::pairHelper(const std::string& pairing) {
  return pairDevice(Context(), pairing, helper->snapshot().Name);
}

pairedDevice PermanentPair::pairAndSave(const std::string& pairing) {
  auto paired = pairHelper(pairing);
  EXPECT_TRUE(paired) << paired.error().text();
  if (!paired) return {};
  EXPECT_TRUE(helper->saveDevice(paired->device));
  return *paired;
}

testing::Reply PermanentPair::post(const std::string& path, const std::string& authorization, std::string body,
                                   const std::string& method) {
  // Made on first use and then kept, so it stays tied to the address and fingerprint of that
  // moment. Reset `client` after starting another service.
  if (!client) client = std::make_unique<PinnedClient>(service->address(), owner->identity()->fingerprint);
  return testing::call(*client, method, path, authorization, std::move(body));
}

std::string PermanentPair::ownerID() const { return deviceID(owner->identity()->fingerprint); }

// A list that was never filled reads as empty here; use the snapshot where the difference matters.
std::vector<trustedHelper> PermanentPair::ownerHelpers() const {
  auto data = owner->snapshot();
  return data.Helpers ? *data.Helpers : std::vector<trustedHelper>{};
}

bool PermanentPair::eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto end = Clock::now() + timeout;
  // The condition is tested before the clock, so it runs at least once even with a zero timeout.
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::set<int> listeningPorts() {
  std::set<int> ports;
#ifdef __linux__
  // Sockets of this process by inode, then the listening ones among them.
  std::set<std::string> inodes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor can be gone by the time its link is read; the error code skips it instead of
    // throwing.
    std::error_code ec;
    auto target = std::filesystem::read_symlink(entry.path(), ec).string();
    // Keeps the digits between the brackets: "socket:[12345]" has 14 characters, so 5 are taken
    // from position 8.
    if (!ec && target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::ifstream table("/proc/self/net/tcp");
  std::string line;
  // Skips the column headings.
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    // State 0A is LISTEN. The port is hexadecimal after the colon, so AFC1 gives 44993. This table
    // holds IPv4 sockets only.
    if (state == "0A" && inodes.contains(inode)) ports.insert(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
  }
#endif
  return ports;
}

}  // namespace kolibrant::trusttest
