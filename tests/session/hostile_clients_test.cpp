/*
 * Speaks to a host over raw connections that break or stall the protocol: plain text, an old TLS
 * version, silence, trickled bytes, excessive sizes and a flood. In each test a helper is admitted
 * first; the raw client then connects, mostly completes a TLS 1.3 handshake, writes its bytes and
 * reads until the host closes, which yields whatever was answered before that. Several tests end
 * with a normal request to show that the helper is still served.
 */
#include <thread>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "fixtures.h"
#include "raw_client.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

// The header limit lies below the whole-request limit, so a client stuck in its headers is cut by
// the first and one stuck in its body by the second. All of them fall well inside the 2 to 3 s the
// tests wait for a close.
HostTimings strictTimings() {
  auto t = fastTimings();
  t.server.headerTimeout = 200ms;
  t.server.requestTimeout = 400ms;
  t.server.idleTimeout = 300ms;
  t.server.maxConnections = 8;
  return t;
}

// Each extra header must bring its own line ending, because the empty line that closes the head is
// added right behind it.
std::string request(const std::string& token, const std::string& extraHeaders = {}) {
  return "GET /frame HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n" + extraHeaders + "\r\n";
}

}  // namespace

TEST(HostileClients, GarbageAndOldTlsAreClosedAndTheHelperIsStillServed) {
  auto h = startHost({.timings = strictTimings()});
  std::string token = admit(*h);

  RawClient garbage(h->invite().Address);
  // Plain HTTP on the TLS port: these bytes are no handshake, so the connection must be closed.
  ASSERT_TRUE(garbage.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n", 1s));
  EXPECT_TRUE(garbage.readUntilClosed(2s));

  RawClient old(h->invite().Address);
  EXPECT_FALSE(old.handshake(TLS1_2_VERSION, 2s));

  EXPECT_EQ(call(*h, "GET", "/frame", bearer(token)).status, 200);
}

TEST(HostileClients, SilentAndSlowClientsAreCut) {
  auto h = startHost({.timings = strictTimings()});
  std::string token = admit(*h);

  RawClient silentTcp(h->invite().Address);
  auto started = Clock::now();
  EXPECT_TRUE(silentTcp.readUntilClosed(3s));
  EXPECT_LT(Clock::now() - started, 2s);

  RawClient silentTls(h->invite().Address);
  ASSERT_TRUE(silentTls.handshake(TLS1_3_VERSION, 1s));
  EXPECT_TRUE(silentTls.readUntilClosed(3s));

  // Headers that trickle in slower than the header limit allows.
  RawClient slow(h->invite().Address);
  ASSERT_TRUE(slow.handshake(TLS1_3_VERSION, 1s));
  std::string text = request(token);
  bool cut = false;
  // One byte every 30 ms or so passes the 200 ms limit after about seven bytes. The limit
  // therefore has to cover the headers as a whole; restarted at each byte, it would not fire
  // during the loop.
  for (std::size_t i = 0; i < text.size() && !cut; ++i) {
    cut = !slow.write(text.substr(i, 1), 200ms);
    std::this_thread::sleep_for(30ms);
  }
  // A write can still succeed just after the other side closed, so if none failed, reading has to
  // show the cut.
  EXPECT_TRUE(cut || slow.readUntilClosed(2s));

  // A body that never completes is cut by the whole-request limit.
  RawClient stalled(h->invite().Address);
  ASSERT_TRUE(stalled.handshake(TLS1_3_VERSION, 1s));
  ASSERT_TRUE(stalled.write("POST /input HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                                "\r\nContent-Length: 100\r\n\r\n{",
                            1s));
  started = Clock::now();
  auto answer = stalled.readUntilClosed(3s);
  ASSERT_TRUE(answer);
  // The connection closes without any HTTP reply, since the request never became complete.
  EXPECT_EQ(*answer, "");
  EXPECT_LT(Clock::now() - started, 2s);
}

TEST(HostileClients, OversizedHeadersAndBodiesAreRefused) {
  auto h = startHost({.timings = strictTimings()});
  std::string token = admit(*h);

  RawClient bigHeader(h->invite().Address);
  ASSERT_TRUE(bigHeader.handshake(TLS1_3_VERSION, 1s));
  bigHeader.write(request(token, "X-Filler: " + std::string(9000, 'a') + "\r\n"), 1s);
  auto answer = bigHeader.readUntilClosed(2s);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->starts_with("HTTP/1.1 431")) << answer->substr(0, 40);

  RawClient bigBody(h->invite().Address);
  ASSERT_TRUE(bigBody.handshake(TLS1_3_VERSION, 1s));
  // Announces 10,000,000 bytes but sends 16. The 400 comes although the rest never arrives, so the
  // announced length alone is enough to refuse.
  bigBody.write("POST /input HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                    "\r\nContent-Length: 10000000\r\n\r\n{\"Kind\":\"enter\"}",
                1s);
  answer = bigBody.readUntilClosed(2s);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->starts_with("HTTP/1.1 400")) << answer->substr(0, 40);
  EXPECT_NE(answer->find("Ongeldige invoer."), std::string::npos);
}

TEST(HostileClients, ChunkedBodiesAreRefusedUnread) {
  InputRecorder recorder;
  auto h = startHost({.input = recorder.function(), .timings = strictTimings()});
  std::string token = admit(*h);
  // A chunk trailer fed a byte at a time once tripped an assertion of the HTTP parser in
  // debug builds; a chunked event must not reach the handler either.
  const std::string trickledTrailer = "E h HTTP/1.1\r\nTransfer-Encoding:chunked\r\n\r\n0\r\nz";
  // The chunk size 10 is hexadecimal, 16 bytes, exactly the length of the JSON. Event and token
  // are both valid, so only the chunked encoding can be the reason for refusal.
  const std::string chunkedEvent = "POST /input HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                                   "\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n{\"Kind\":\"enter\"}\r\n0\r\n\r\n";
  for (const std::string& text : {trickledTrailer, chunkedEvent}) {
    RawClient client(h->invite().Address);
    ASSERT_TRUE(client.handshake(TLS1_3_VERSION, 1s));
    for (char byte : text) {
      if (!client.write(std::string(1, byte), 1s)) break;  // the refusal may close it before the end
    }
    auto answer = client.readUntilClosed(2s);
    ASSERT_TRUE(answer);
    // The first text carries no Authorization header and still gets 411 and not 403, so the
    // encoding is refused before access is checked.
    EXPECT_TRUE(answer->starts_with("HTTP/1.1 411")) << answer->substr(0, 40);
  }
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_EQ(call(*h, "POST", "/input", bearer(token), R"({"Kind":"enter"})").status, 204);
}

TEST(HostileClients, ConnectionFloodIsCappedAndTheHelperKeepsItsConnection) {
  auto h = startHost({.timings = strictTimings()});
  std::string token = admit(*h);
  PinnedClient helper = clientFor(*h);
  ASSERT_EQ(call(helper, "GET", "/frame", bearer(token)).status, 200);

  std::vector<std::unique_ptr<RawClient>> flood;
  for (int i = 0; i < 40; ++i) flood.push_back(std::make_unique<RawClient>(h->invite().Address));
  // Over the cap, connections are closed at once.
  int closedAtOnce = 0;
  for (auto& c : flood) closedAtOnce += c->readUntilClosed(20ms).has_value();
  // The cap is 8 and the helper holds one place, so at most seven of the 40 can stay and about 33
  // are closed; 30 leaves some slack.
  EXPECT_GE(closedAtOnce, 30);
  // The helper's kept-alive connection is still served during the flood.
  EXPECT_EQ(call(helper, "GET", "/frame", bearer(token)).status, 200);
  flood.clear();
  // Gives the host time to notice the closed sockets and free their places before the last
  // request.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(call(*h, "GET", "/frame", bearer(token)).status, 200);
}
