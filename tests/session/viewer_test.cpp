/*
 * Drives a viewer over loopback connections, against a host from startHost, a FakePeer that
 * answers as the test scripts it, or a bare acceptor. dial joins first: it posts to /join, and the
 * token in the reply is what later calls carry. Tests that need no join take pinnedViewer, which
 * gets its token directly. The scripted handlers run on the server's side while the test body
 * waits in a viewer call, so values that change during a FakePeer test are atomic or under a
 * mutex.
 */
#include <atomic>
#include <future>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "base/encoding.h"
#include "base/jpeg.h"
#include "fixtures.h"
#include "hostile_jpeg.h"
#include "session/viewer.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

// A server that answers every request with what the test hands it and counts requests.
struct FakePeer {
  // The handler captures `this`, so the peer has to stay where it was built; the atomic member
  // already rules out copying and moving it. Port 0 lets the system pick a free port, which
  // address() then reports.
  explicit FakePeer(HttpsServer::Handler handler) {
    auto started = HttpsServer::start(
        "127.0.0.1", 0, testCertificate().certificate, ServerLimits{},
        [this, handler](ServerRequest& r) {
          // Counted before the handler runs, so a request is in the count by the time its reply
          // reaches the viewer.
          ++requests;
          return handler(r);
        },
        {});
    EXPECT_TRUE(started);
    server = std::move(*started);
  }
  std::string address() const { return server->localAddress(); }
  ByteView fingerprint() const { return testCertificate().fingerprint; }
  std::atomic<int> requests = 0;
  // Members are destroyed in reverse order: declared last, the server goes before the counter its
  // handler uses.
  std::unique_ptr<HttpsServer> server;
};

ServerResponse joinReply(const std::string& token) {
  ServerResponse r;
  r.body = R"({"Token":")" + token + R"(","Control":true})" + "\n";
  return r;
}

ServerResponse jpegReply(Bytes bytes) {
  ServerResponse r;
  r.contentType = "image/jpeg";
  r.body.assign(bytes.begin(), bytes.end());
  return r;
}

Bytes jpegOf(int width, int height) {
  auto jpeg = encodeJpeg(Image::blank(width, height));
  return Bytes(jpeg->data(), jpeg->data() + jpeg->size());
}

// Patches the frame size written in a baseline JPEG's SOF0 header.
Bytes withHeaderSize(Bytes jpeg, int width, int height) {
  // Offsets run from the FF C0 marker: 2 and 3 hold the segment length, 4 the sample precision, 5
  // and 6 the height, 7 and 8 the width, high byte first, so 300 is written 01 2C. Only the
  // claimed size changes; the coded picture data stays that of the small image.
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

// `control` has to match what the peer's join reply grants; it is checked here, not requested.
std::shared_ptr<viewer> joinedViewer(const FakePeer& peer, bool control = true) {
  auto v = dial(Context(), peer.address(), peer.fingerprint(), urlBase64Encode(Bytes(24, 1)));
  EXPECT_TRUE(v) << v.error().text();
  EXPECT_EQ((*v)->control(), control);
  return *v;
}

}  // namespace

// One flipped bit in the last of the 32 bytes must be enough, so a comparison of only the first
// bytes would not pass.
TEST(Viewer, WrongFingerprintFailsBeforeAnyRequest) {
  std::atomic<int> asked = 0;
  // This consents whenever it is asked, so the failure below cannot come from a refusal, and the
  // count shows whether the host ever got as far as asking.
  auto h = startHost({.ask = [&](const Context&, const std::string&) { return ++asked > 0; }});
  Sha256 wrong = h->invite().Fingerprint;
  wrong[31] ^= 1;
  auto v = dial(Context(), h->invite().Address, wrong, h->invite().Secret);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().text(),
            "POST https://" + h->invite().Address + "/join: De andere pc komt niet overeen met de sessiecode.");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(h->session(), "");
  // The right fingerprint still works: the invite was not spent.
  EXPECT_TRUE(dial(Context(), h->invite().Address, h->invite().Fingerprint, h->invite().Secret));
}

// The fingerprint dialled is that of the first certificate, which leaves the second as the only
// ground for refusal. The TLS server is put together by hand to control the chain it sends.
TEST(Viewer, TwoCertificateChainIsRefusedEvenWhenTheFirstMatches) {
  namespace asio = boost::asio;
  namespace ssl = asio::ssl;
  const auto& leaf = testCertificate();
  auto extra = certificateFor(std::chrono::hours(1));
  ASSERT_TRUE(extra);

  ssl::context tls(ssl::context::tls_server);
  SSL_CTX* ctx = tls.native_handle();
  SSL_CTX_use_certificate_ASN1(ctx, static_cast<int>(leaf.certificate.der.size()), leaf.certificate.der.data());
  SSL_CTX_use_PrivateKey(ctx, leaf.certificate.key.get());
  // d2i_X509 moves the pointer it is given past what it parsed, so it gets a copy.
  const unsigned char* p = extra->certificate.der.data();
  X509* second = d2i_X509(nullptr, &p, static_cast<long>(extra->certificate.der.size()));
  // The add0 form takes over the reference to `second`, which must therefore not be freed here as
  // well.
  SSL_CTX_add0_chain_cert(ctx, second);

  asio::io_context io;
  // Already listening before the thread starts, so dial can connect even when accept has not been
  // reached yet.
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  std::atomic<std::size_t> applicationBytes = 0;
  std::thread server([&] {
    asio::ip::tcp::socket socket(io);
    acceptor.accept(socket);
    ssl::stream<asio::ip::tcp::socket&> stream(socket, tls);
    boost::system::error_code ec;
    stream.handshake(ssl::stream_base::server, ec);
    if (ec) return;
    char buffer[4096];
    std::size_t n = stream.read_some(asio::buffer(buffer), ec);
    // Stays 0 whether the viewer drops the connection during the handshake or straight after it;
    // only decrypted bytes from the viewer raise it.
    applicationBytes = ec ? 0 : n;
  });
  auto address = "127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
  auto v = dial(Context(), address, leaf.fingerprint, urlBase64Encode(Bytes(24, 1)));
  // Joined before the assertions: ASSERT_FALSE may return early, and destroying a joinable
  // std::thread ends the program. It also makes the byte count final.
  server.join();
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().text(), "POST https://" + address + "/join: Onverwacht certificaat.");
  EXPECT_EQ(applicationBytes, 0u);
}

TEST(Viewer, RefusalsBecomeThePeersTrimmedWords) {
  auto h = startHost({.ask = alwaysNo()});
  auto v = dial(Context(), h->invite().Address, h->invite().Fingerprint, h->invite().Secret);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().text(), "De andere pc heeft geen toestemming gegeven.");

  // Two spaces and 400 x's go out and 318 x's come back, which is what a cut at 320 bytes followed
  // by a trim gives. Trimming before the cut would leave 320.
  FakePeer longWinded([](ServerRequest&) { return ServerResponse::text(403, "  " + std::string(400, 'x')); });
  auto refused = dial(Context(), longWinded.address(), longWinded.fingerprint(), urlBase64Encode(Bytes(24, 1)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), std::string(318, 'x'));

  FakePeer silent([](ServerRequest&) { return ServerResponse::empty(500); });
  auto empty = dial(Context(), silent.address(), silent.fingerprint(), urlBase64Encode(Bytes(24, 1)));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text(), "");
}

// 24 bytes make 32 characters. The cases are one character short, the right length with a '+' that
// belongs to the standard alphabet and not the URL one, an empty token, and 43 characters, the
// unpadded length of 32 bytes.
TEST(Viewer, JoinReplyTokenMustBe24BytesOfUrlBase64) {
  for (std::string token : {urlBase64Encode(Bytes(24, 1)).substr(0, 31), std::string(31, 'A') + "+",
                            std::string(), std::string(43, 'A')}) {
    FakePeer peer([&](ServerRequest&) { return joinReply(token); });
    auto v = dial(Context(), peer.address(), peer.fingerprint(), urlBase64Encode(Bytes(24, 1)));
    ASSERT_FALSE(v) << token;
    EXPECT_EQ(v.error().text(), "Ongeldig antwoord van de andere pc.");
  }
  FakePeer notJson([](ServerRequest&) {
    ServerResponse r;
    r.body = "<html>";
    return r;
  });
  EXPECT_FALSE(dial(Context(), notJson.address(), notJson.fingerprint(), urlBase64Encode(Bytes(24, 1))));
}

// Leading spaces are valid JSON, so they shift the object without changing it. The object is 59
// bytes long: 965 spaces put its closing brace at byte 1024, and 966 push it to byte 1025, outside
// what is read.
TEST(Viewer, JoinReplyIsReadUpToItsFirst1024Bytes) {
  const std::string token = urlBase64Encode(Bytes(24, 2));
  const std::string object = R"({"Token":")" + token + R"(","Control":true})";
  struct Case {
    const char* what;
    std::string body;
    bool joins;
  } cases[] = {
      {"object ending at byte 1024, more after it",
       std::string(1024 - object.size(), ' ') + object + std::string(50000, 'x'), true},
      {"object running past byte 1024", std::string(1025 - object.size(), ' ') + object, false},
  };
  for (const auto& c : cases) {
    FakePeer peer([&](ServerRequest& r) {
      if (r.path == "/join") {
        ServerResponse response;
        response.body = c.body;
        return response;
      }
      return jpegReply(jpegOf(64, 32));
    });
    auto v = dial(Context(), peer.address(), peer.fingerprint(), urlBase64Encode(Bytes(24, 1)));
    ASSERT_EQ(static_cast<bool>(v), c.joins) << c.what << ": " << (v ? "" : v.error().text());
    if (!v) continue;
    EXPECT_EQ((*v)->token(), token);
    // The unread rest must not be taken for the next reply: that connection is closed.
    auto frame = (*v)->frame(Context());
    EXPECT_TRUE(frame) << c.what << ": " << frame.error().text();
  }
}

// One viewer takes all the replies in turn, so the test also shows that a refused frame does not
// end the session: the largest picture is still accepted after the oversized body.
TEST(Viewer, FrameSizeLimitsAreCheckedBeforeDecoding) {
  Bytes small = jpegOf(64, 32);
  Bytes exact = small;
  exact.resize(frameBodyLimit, 0);  // trailing bytes after the end-of-image marker
  Bytes tooBig = exact;
  tooBig.push_back(0);
  Bytes largest = jpegOf(maxFrameWidth, maxFrameHeight);
  // One tiny AC scan 5,000 times over: at the largest size, minutes of decoding without
  // a bound on the scans (bench/hostile_frame_bench); a smaller picture shows the refusal.
  Bytes endlessScans = kolibrant::testing::repeatedScanJpeg(1920, 1080, 5000);
  // Selects the next frame reply. The test changes it only between frame calls, when no request is
  // under way.
  std::atomic<int> which = 0;
  FakePeer peer([&](ServerRequest& r) {
    if (r.path == "/join") return joinReply(urlBase64Encode(Bytes(24, 2)));
    switch (which.load()) {
      case 0: return jpegReply(exact);
      case 1: return jpegReply(tooBig);
      case 2: return jpegReply(largest);
      // One column too many in the header, and in the next case one row, each with the other side
      // well within its limit.
      case 3: return jpegReply(withHeaderSize(small, maxFrameWidth + 1, 100));
      case 4: return jpegReply(withHeaderSize(small, 100, maxFrameHeight + 1));
      case 5: return jpegReply(Bytes(1000, 0x55));
      default: return jpegReply(endlessScans);
    }
  });
  auto v = joinedViewer(peer);
  auto frame = v->frame(Context());
  ASSERT_TRUE(frame) << frame.error().text();
  EXPECT_EQ(frame->width, 64);
  EXPECT_EQ(frame->order, PixelOrder::bgra);
  // A body one byte over the limit has its own message; the bad pictures in the loop below share
  // another.
  which = 1;
  EXPECT_EQ(errorText(v->frame(Context())), "Het schermbeeld is te groot.");
  which = 2;
  auto large = v->frame(Context());
  ASSERT_TRUE(large) << large.error().text();
  EXPECT_EQ(large->width, maxFrameWidth);
  EXPECT_EQ(large->height, maxFrameHeight);
  for (int i : {3, 4, 5, 6}) {
    which = i;
    EXPECT_EQ(errorText(v->frame(Context())), "Ongeldig schermbeeld.") << i;
  }
}

// The position is an ordinary one, so the missing control is the only reason to refuse. The count
// is taken after the join, which is itself a request.
TEST(Viewer, ViewOnlySendCausesNoTraffic) {
  FakePeer peer([](ServerRequest&) {
    ServerResponse r;
    r.body = R"({"Token":")" + urlBase64Encode(Bytes(24, 3)) + R"(","Control":false})";
    return r;
  });
  auto v = joinedViewer(peer, false);
  int before = peer.requests;
  auto sent = v->send(Context(), "click", "", 0.5, 0.5);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "Alleen meekijken.");
  EXPECT_EQ(peer.requests, before);
}

TEST(Viewer, SendPostsTheEventAsJsonWithTheSessionToken) {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> seen;
  std::string token = urlBase64Encode(Bytes(24, 4));
  FakePeer peer([&](ServerRequest& r) {
    if (r.path == "/join") return joinReply(token);
    std::lock_guard lock(mu);
    // Reached by every request except the join, so the size check below also catches an extra one.
    seen.emplace_back(r.authorization, r.body);
    return ServerResponse::empty(204);
  });
  auto v = joinedViewer(peer);
  ASSERT_TRUE(v->send(Context(), "text", "hé", 0, 0));
  std::lock_guard lock(mu);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "Bearer " + token);
  EXPECT_EQ(seen[0].second, R"({"Kind":"text","X":0,"Y":0,"Text":"hé"})");
}

TEST(Viewer, LeaveGoesOutEvenWhenTheCallerGaveUp) {
  StopCounter stops;
  auto h = startHost({.onStop = stops.function()});
  Context caller;
  auto v = dial(caller, h->invite().Address, h->invite().Fingerprint, h->invite().Secret);
  ASSERT_TRUE(v);
  // Cancelled between the join and the leave: a leave that still depended on the context given to
  // dial would not reach the host, and onStop would not fire.
  caller.cancel();
  (*v)->leave();
  EXPECT_TRUE(stops.waitFor(5s));
}

TEST(Viewer, LeaveToAPeerThatNeverAnswersReturnsWithinItsTimeout) {
  namespace asio = boost::asio;
  asio::io_context io;
  // Listens but never accepts: the TCP connection opens, the TLS handshake never ends.
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  ViewerTimings timings;
  timings.leaveTimeout = 200ms;
  // A join could not finish against this peer, so the viewer is made with a token already in
  // place.
  auto v = pinnedViewer("127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()),
                        testCertificate().fingerprint, "secret", timings);
  auto started = Clock::now();
  v->leave();
  // Ten times the leave timeout, so a slow machine does not fail the test while a leave that hangs
  // does.
  EXPECT_LT(Clock::now() - started, 2s);
}

// The 302 body becomes the error text like that of any other refusal, and a count of one shows
// that the peer got no second request.
TEST(Viewer, RedirectIsARefusalAndIsNotFollowed) {
  FakePeer peer([](ServerRequest&) {
    auto r = ServerResponse::text(302, "Elders.");
    return r;
  });
  auto v = dial(Context(), peer.address(), peer.fingerprint(), urlBase64Encode(Bytes(24, 1)));
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().text(), "Elders.");
  EXPECT_EQ(peer.requests, 1);
}

TEST(Viewer, TransportErrorsNameTheRequestAndKeepTheirKind) {
  namespace asio = boost::asio;
  std::uint16_t closedPort;
  {
    // The system hands out a free port and the acceptor gives it up at the end of the block, so
    // the dial below finds nobody listening there.
    asio::io_context io;
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
    closedPort = probe.local_endpoint().port();
  }
  auto refused = dial(Context(), "127.0.0.1:" + std::to_string(closedPort), testCertificate().fingerprint, "s");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(ErrorKind::socket));
  // Only the prefix is compared, because the rest of the message comes from the failed connection.
  EXPECT_TRUE(refused.error().text().starts_with("POST https://127.0.0.1:" + std::to_string(closedPort) + "/join: "));

  FakePeer slow([](ServerRequest& r) {
    // Holds the reply for up to 5 s, far beyond the 200 ms the request is given.
    r.ctx.waitFor(5s);
    return ServerResponse::empty(204);
  });
  auto v = pinnedViewer(slow.address(), slow.fingerprint(), "s");
  auto timedOut = v->request(Context().withTimeout(200ms), "GET", "/frame", "t", {});
  ASSERT_FALSE(timedOut);
  EXPECT_TRUE(timedOut.error().is(ErrorKind::timeout));
  EXPECT_NE(timedOut.error().text().find("/frame"), std::string::npos);
}

TEST(Viewer, AtMostThreeConnectionsAtOnce) {
  std::atomic<int> inside = 0, most = 0;
  FakePeer peer([&](ServerRequest&) {
    int now = ++inside;
    // Raises `most` to `now` without losing a higher value from another thread. A failed exchange
    // reloads `seen`: with `now` at 2 and `most` just set to 3, `seen` becomes 3 and the loop
    // ends.
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    // Keeps handlers inside long enough to overlap; without the wait the peak might stay below
    // three.
    std::this_thread::sleep_for(150ms);
    --inside;
    return ServerResponse::empty(204);
  });
  auto v = pinnedViewer(peer.address(), peer.fingerprint(), "s");
  std::vector<std::future<bool>> calls;
  for (int i = 0; i < 7; ++i) {
    // The async policy starts each call on a thread of its own; a deferred one would run them one
    // by one in get().
    calls.push_back(std::async(std::launch::async, [&] { return bool(v->request(Context(), "POST", "/x", "t", {})); }));
  }
  for (auto& c : calls) EXPECT_TRUE(c.get());
  // Equality checks both sides: the limit is never passed, and three calls really do run together.
  EXPECT_EQ(most, 3);
  EXPECT_EQ(peer.requests, 7);
}
