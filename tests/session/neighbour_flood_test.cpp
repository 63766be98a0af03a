// Another machine on the LAN (127.0.0.2 here) holds hundreds of connections to a host:
// silent ones, ones whose headers trickle in, ones idle after a request. The helper on
// 127.0.0.1 must still join, be asked about, fetch frames and send input, and the host
// must give back every thread and descriptor afterwards.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "fixtures.h"
#include "process_resources.h"
#include "raw_client.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

constexpr int neighbourConnections = 500;
constexpr int frames = 20;
const std::string neighbour = "127.0.0.2";

// The neighbour's connections must stay for the whole test, so the limits that would
// cut them are longer than it takes.
HostTimings patientTimings() {
  auto t = fastTimings();
  t.server.headerTimeout = 60s;
  t.server.requestTimeout = 60s;
  t.server.idleTimeout = 60s;
  return t;
}

enum class Manner { silent, trickling, idleAfterRequest };

struct Held {
  std::unique_ptr<RawClient> client;
  Manner manner;
  bool secured = false;
};

}  // namespace

TEST(NeighbourFlood, ConnectionsHeldFromOneAddressLeaveTheHelperServed) {
  warmUpProcess();
  const auto before = processResources();
  {
    InputRecorder recorder;
    std::mutex mu;
    std::vector<std::string> askedAbout;
    auto h = startHost({.ask = [&](const Context&, const std::string& peer) {
                          std::lock_guard lock(mu);
                          askedAbout.push_back(peer);
                          return true;
                        },
                        .input = recorder.function(),
                        .timings = patientTimings()});
    const std::string address = h->invite().Address;
    const std::string stranger = "Bearer " + std::string(32, 'A');

    std::vector<Held> held;
    int secured = 0;
    for (int i = 0; i < neighbourConnections; ++i) {
      Held c{std::make_unique<RawClient>(address, neighbour), static_cast<Manner>(i % 3)};
      ASSERT_TRUE(c.client->connected()) << i;
      if (c.manner != Manner::silent && c.client->handshake(TLS1_3_VERSION, 1s)) {
        c.secured = true;
        ++secured;
        std::string text = c.manner == Manner::trickling
                               ? "GET /frame HTTP/1.1\r\nHo"
                               : "GET /frame HTTP/1.1\r\nHost: x\r\nAuthorization: " + stranger + "\r\n\r\n";
        EXPECT_TRUE(c.client->write(text, 1s));
      }
      held.push_back(std::move(c));
    }
    // The neighbour got only its share; the rest of its connections were closed at once.
    EXPECT_GT(secured, 0);
    EXPECT_LE(secured, static_cast<int>(ServerLimits{}.maxConnectionsPerAddress));

    // The helper joins, is asked about, fetches frames and sends input, while a byte now
    // and then keeps the trickling headers coming.
    std::string token = admit(*h);
    {
      std::lock_guard lock(mu);
      EXPECT_EQ(askedAbout, std::vector<std::string>{"127.0.0.1"});
    }
    PinnedClient helper = clientFor(*h);
    for (int i = 0; i < frames; ++i) {
      Reply frame = call(helper, "GET", "/frame", bearer(token));
      EXPECT_EQ(frame.status, 200) << "frame " << i << ": " << frame.error.text();
      EXPECT_EQ(frame.contentType, "image/jpeg");
      if (i % 5 == 0) {
        for (auto& c : held) {
          if (c.secured && c.manner == Manner::trickling) c.client->write("s", 200ms);
        }
      }
    }
    for (const char* kind : {"enter", "backspace"}) {
      Reply sent = call(helper, "POST", "/input", bearer(token), std::string(R"({"Kind":")") + kind + "\"}");
      EXPECT_EQ(sent.status, 204) << kind << ": " << sent.error.text();
    }
    EXPECT_EQ(recorder.events().size(), 2u);
    held.clear();
    h->stop();
  }
  const auto after = settleTo(before, 10s);
  EXPECT_LE(after.threads, before.threads) << "before " << before.describe() << ", after " << after.describe();
  EXPECT_LE(after.handles, before.handles) << "before " << before.describe() << ", after " << after.describe();
}
