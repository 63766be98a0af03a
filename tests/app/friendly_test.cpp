// `friendly` on real errors of the session code, not on errors made up for the test.

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/flows.h"
#include "harness.h"
#include "session/scripted_peer.h"

namespace kolibrant::apptest {
namespace {

using namespace kolibrant::testing;
namespace asio = boost::asio;

const std::string unreachable =
    "De andere pc is niet bereikbaar. Controleer het gekozen netwerkadres, de VPN en de Windows-firewall op het "
    "privénetwerk.";
const std::string noAnswer =
    "Geen antwoord. Controleer of de andere pc bereikbaar is en of de uitnodiging nog openstaat.";
const std::string interrupted = "De verbinding met de andere pc is onderbroken.";

std::string closedPortAddress() {
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  return "127.0.0.1:" + std::to_string(probe.local_endpoint().port());
}

TEST(Friendly, RefusedConnection) {
  auto refused = dial(Context(), closedPortAddress(), testCertificate().fingerprint, "s");
  ASSERT_FALSE(refused);
  EXPECT_EQ(app::friendly(refused.error()), unreachable) << refused.error().text();
}

TEST(Friendly, TimeOut) {
  // A listener that accepts (the kernel's backlog does) but never says a word of TLS.
  asio::io_context io;
  asio::ip::tcp::acceptor mute(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  ViewerTimings timings;
  timings.client.handshakeTimeout = 150ms;
  auto silent = dial(Context(), "127.0.0.1:" + std::to_string(mute.local_endpoint().port()),
                     testCertificate().fingerprint, "s", timings);
  ASSERT_FALSE(silent);
  EXPECT_EQ(app::friendly(silent.error()), noAnswer) << silent.error().text();
}

// A frame request cut off while the host answers it: the host stopped and closed its
// connections; the client tries a fresh connection and finds nobody listening.
TEST(Friendly, FrameRequestCutWhenTheHostStops) {
  std::promise<void> capturing;
  std::promise<void> release;
  auto released = release.get_future().share();
  HostParts parts;
  parts.capture = [&, released]() -> Result<Image> {
    capturing.set_value();
    released.wait();
    return fail("weg");
  };
  auto h = startHost(parts);
  ASSERT_TRUE(h);
  auto v = dial(Context(), h->invite().Address, h->invite().Fingerprint, h->invite().Secret);
  ASSERT_TRUE(v) << v.error().text();
  auto pending = std::async(std::launch::async, [&] { return (*v)->frame(Context()); });
  capturing.get_future().wait();
  std::thread stopper([&] { h->stop(); });
  auto result = pending.get();
  release.set_value();
  stopper.join();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().text().find("/frame"), std::string::npos);
  EXPECT_EQ(app::friendly(result.error()), unreachable) << result.error().text();
}

// The other pc cut the connection under a request, at any point after it went out: a
// failed socket read or write, which reads as a pc that cannot be reached on every path —
// never as the raw text of the library.
TEST(Friendly, RequestCutByTheOtherPcIsASocketFailure) {
  using Ask = std::function<Status(viewer&)>;
  const Ask frame = [](viewer& v) -> Status {
    auto image = v.frame(Context());
    if (!image) return fail(image.error());
    return {};
  };
  const auto post = [](std::string path) -> Ask {
    return [path](viewer& v) -> Status {
      auto reply = v.request(Context(), "POST", path, "t", "{}");
      if (!reply) return fail(reply.error());
      return {};
    };
  };
  struct Case {
    std::string what;
    PeerStep cut;
    Ask ask;
  };
  const std::vector<Case> cases = {
      {"frame, closed after the request", PeerStep::close, frame},
      {"frame, reset after the request", PeerStep::reset, frame},
      {"frame, closed in the middle of the reply", PeerStep::closeMidReply, frame},
      {"input, reset after the request", PeerStep::reset, post("/input")},
      {"permanent connect, closed after the request", PeerStep::close, post("/connect")},
  };
  for (const auto& c : cases) {
    ScriptedPeer peer({c.cut});
    auto v = pinnedViewer(peer.address(), testCertificate().fingerprint, "s");
    auto result = c.ask(*v);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(app::friendly(result.error()), unreachable) << c.what << ": " << result.error().text();
  }
}

// A transport failure that is neither a time-out nor a socket error: the pc at the
// address is not the one of the code.
TEST(Friendly, FrameRequestToTheWrongPeer) {
  auto h = startHost({});
  ASSERT_TRUE(h);
  Sha256 wrong = h->invite().Fingerprint;
  wrong[0] ^= 1;
  auto v = pinnedViewer(h->invite().Address, wrong, h->invite().Secret);
  auto result = v->frame(Context());
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().is(ErrorKind::socket) || result.error().is(ErrorKind::timeout)) << result.error().text();
  EXPECT_EQ(app::friendly(result.error()), interrupted) << result.error().text();
}

TEST(Friendly, RefusalsAndLocalMessagesPassUnchanged) {
  auto h = startHost({});
  ASSERT_TRUE(h);
  auto refused = dial(Context(), h->invite().Address, h->invite().Fingerprint, "verkeerd-geheim");
  ASSERT_FALSE(refused);
  EXPECT_EQ(app::friendly(refused.error()), "Deze uitnodiging is verlopen, bezet of ongeldig.");

  auto notLocal = newHost("8.8.8.8", false, {}, {}, {}, {});
  ASSERT_FALSE(notLocal);
  EXPECT_EQ(app::friendly(notLocal.error()), "Selecteer eerst een lokaal IPv4-adres.");
}

}  // namespace
}  // namespace kolibrant::apptest
