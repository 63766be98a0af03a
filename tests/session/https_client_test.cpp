// The pinned client against a peer that cuts its connections where the test says: how a
// failure is named, and which requests are sent again.

#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "scripted_peer.h"
#include "session/https_client.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

std::string closedPortAddress() {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  return "127.0.0.1:" + std::to_string(probe.local_endpoint().port());
}

}  // namespace

// The other pc was reached and then dropped the connection while a request was on it:
// that is an interruption, whichever way the connection ended, and never a socket error,
// which stays for a pc that cannot be reached at all.
TEST(PinnedClient, AConnectionCutUnderARequestIsAnInterruption) {
  struct Case {
    std::string what;
    std::vector<PeerStep> script;  // the last request is the one cut
  };
  const std::vector<Case> cases = {
      {"closed after reading the request", {PeerStep::close}},
      {"reset after reading the request", {PeerStep::reset}},
      {"closed in the middle of the reply", {PeerStep::closeMidReply}},
      {"closed in the middle of the reply on a kept-alive connection", {PeerStep::answer, PeerStep::closeMidReply}},
  };
  for (const auto& c : cases) {
    ScriptedPeer peer(c.script);
    PinnedClient client(peer.address(), testCertificate().fingerprint);
    for (std::size_t i = 0; i + 1 < c.script.size(); ++i) ASSERT_TRUE(call(client, "GET", "/frame", "Bearer t").ok());
    Reply cut = call(client, "GET", "/frame", "Bearer t");
    ASSERT_FALSE(cut.ok()) << c.what;
    EXPECT_TRUE(cut.error.is(ErrorKind::interrupted)) << c.what << ": " << cut.error.text();
    EXPECT_FALSE(cut.error.is(ErrorKind::socket)) << c.what << ": " << cut.error.text();
    EXPECT_TRUE(cut.error.text().starts_with("GET https://" + peer.address() + "/frame: ")) << cut.error.text();
    // Nothing was sent again: a fresh connection or a reply under way rules it out.
    EXPECT_EQ(peer.requests().size(), c.script.size()) << c.what;
  }

  PinnedClient nobody(closedPortAddress(), testCertificate().fingerprint);
  Reply refused = call(nobody, "GET", "/frame", "Bearer t");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error.is(ErrorKind::socket)) << refused.error.text();
  EXPECT_FALSE(refused.error.is(ErrorKind::interrupted)) << refused.error.text();
}
