#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/fixtures.h"
#include "support.h"
#include "trust/permanent_client.h"
#include "trust/permanent_host.h"

namespace kolibrant::trusttest {

using namespace std::chrono_literals;

// Refusals that several tests expect, word for word.
inline constexpr std::string_view revokedMessage =
    "Koppeling ontbreekt of is ingetrokken. Koppel opnieuw met toestemming.";
inline constexpr std::string_view keyRefusedMessage = "Koppelcode is ongeldig, verlopen of bezet.";
inline constexpr std::string_view notAllowedMessage = "Koppeling niet toegestaan.";

// The service's durations cut down; a test that waits for one shortens it further.
PermanentTimings fastPermanentTimings();

// The owner of the reached pc, as the pairing question meets it: records every question
// and answers as the test scripts it (yes at once unless told otherwise).
class Owner {
 public:
  using Answer = std::function<bool(const Context&)>;
  approval function();
  void answer(Answer how);
  std::vector<std::string> questions() const;
  // Waits until `count` questions have been asked.
  bool waitForQuestions(std::size_t count, std::chrono::milliseconds timeout);

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> questions_;
  Answer answer_;
};

// Waits for the context to end and gives `reply`: an owner who answers too late.
Owner::Answer answerWhenDone(bool reply);

// Two pcs with their own vaults (test seal): the owner, whose permanent host listens on
// 127.0.0.1 at a port the system picks, and the helper.
class PermanentPair : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void start(PermanentTimings timings = fastPermanentTimings());
  std::string code(bool control = true);
  // Pairs the helper with `pairing` and stores the pc in its vault.
  pairedDevice pairAndSave(const std::string& pairing);
  Result<pairedDevice> pairHelper(const std::string& pairing);
  // One request to the owner's service with a raw Authorization value.
  testing::Reply post(const std::string& path, const std::string& authorization, std::string body = {},
                      const std::string& method = "POST");
  [[nodiscard]] std::string ownerID() const;
  [[nodiscard]] std::vector<trustedHelper> ownerHelpers() const;
  // Polls until `condition` holds or `timeout` passes.
  static bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);

  TempFolder ownerFolder;
  TempFolder helperFolder;
  FakeStorage storage;
  std::shared_ptr<vault> owner;
  std::shared_ptr<vault> helper;
  Owner answers;
  testing::InputRecorder input;
  std::atomic<bool> available{true};
  std::shared_ptr<permanentHost> service;
  std::unique_ptr<PinnedClient> client;  // to the service, for raw requests
};

// The TCP ports this process listens on; empty where the system cannot tell.
std::set<int> listeningPorts();

}  // namespace kolibrant::trusttest
