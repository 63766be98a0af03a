// The pinned client against a peer that cuts its connections where the test says: how a
// failure is named, and which requests are sent again.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/https_client.h"
#include "session/fixtures.h"
#include "session/scripted_peer.h"

using namespace kolibrant;
using namespace kolibrant::testing;

// The other pc dropped the connection while a request was on it, whichever way: a failed
// socket operation named after its request, and not sent again once it was read.
TEST(PinnedClient, AConnectionCutUnderARequestIsASocketFailureNamedAfterIt) {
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
    EXPECT_TRUE(cut.error.is(ErrorKind::socket)) << c.what << ": " << cut.error.text();
    EXPECT_TRUE(cut.error.text().starts_with("GET https://" + peer.address() + "/frame: ")) << cut.error.text();
    // Nothing was sent again: a fresh connection or a reply under way rules it out.
    EXPECT_EQ(peer.requests().size(), c.script.size()) << c.what;
  }
}

// A kept-alive connection that dies before any answer: the request goes out once more on
// a fresh connection only when the peer cannot end up running it twice. A GET changes
// nothing; a POST (a pairing, an input event) only when none of its bytes were written.
TEST(PinnedClient, OnlyARequestThatCannotRunTwiceIsSentAgain) {
  struct Case {
    std::string what;
    std::string method;
    bool resetWhileIdle;  // the kept-alive connection is reset before the request goes out
    PeerStep second;      // what the peer does with the request it reads on it
    bool answered;
    std::vector<std::string> seen;  // by the peer, after the first request's "GET /status"
    int connections;
  };
  const std::vector<Case> cases = {
      {"GET read, then its connection closed", "GET", false, PeerStep::close, true, {"GET /x", "GET /x"}, 2},
      {"GET read, then its connection reset", "GET", false, PeerStep::reset, true, {"GET /x", "GET /x"}, 2},
      {"POST read, then its connection closed", "POST", false, PeerStep::close, false, {"POST /x"}, 1},
      {"POST read, then its connection reset", "POST", false, PeerStep::reset, false, {"POST /x"}, 1},
      {"POST onto a connection reset while idle", "POST", true, PeerStep::answer, true, {"POST /x"}, 2},
      {"GET onto a connection reset while idle", "GET", true, PeerStep::answer, true, {"GET /x"}, 2},
  };
  for (const auto& c : cases) {
    ScriptedPeer peer({PeerStep::answer, c.second});
    PinnedClient client(peer.address(), testCertificate().fingerprint);
    ASSERT_TRUE(call(client, "GET", "/status", "Bearer t").ok()) << c.what;
    if (c.resetWhileIdle) peer.resetConnections();

    Reply reply = call(client, c.method, "/x", "Bearer t", R"({"Kind":"click"})");
    EXPECT_EQ(reply.ok(), c.answered) << c.what << ": " << reply.error.text();
    if (!c.answered) {
      EXPECT_TRUE(reply.error.is(ErrorKind::socket)) << c.what << ": " << reply.error.text();
    }
    std::vector<std::string> seen = {"GET /status"};
    seen.insert(seen.end(), c.seen.begin(), c.seen.end());
    EXPECT_EQ(peer.requests(), seen) << c.what;
    EXPECT_EQ(peer.connections(), c.connections) << c.what;
  }
}
