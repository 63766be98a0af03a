// `friendly` on real errors of the session code, not on errors made up for the test.

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <cctype>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/harness.h"
#include "app/one_time/flows.h"
#include "session/scripted_peer.h"
#include "trust/names.h"
#include "trust/pairing.h"
#include "trust/permanent_client.h"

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

// The words of the HTTP and socket libraries' own messages ("partial message", "bad
// version", "end of stream", "Connection reset by peer"...): none of them may reach a screen.
const std::set<std::string> libraryWords = {
    "partial", "message", "bad", "version", "method", "target", "field", "value", "chunk", "extension",
    "obs", "fold", "end", "stream", "file", "body", "header", "limit", "exceeded", "buffer",
    "need", "unexpected", "connection", "reset", "refused", "aborted", "by", "peer", "operation",
    "canceled", "cancelled", "truncated", "short", "read", "eof", "error", "status", "reason",
    "transfer", "encoding", "content", "length", "the", "not", "invalid", "welcome"};

// The English library words in a shown text; the address a transport error names is the
// user's own input and not counted.
std::vector<std::string> englishIn(const std::string& shown) {
  std::vector<std::string> found;
  std::string word;
  bool inAddress = false;
  for (std::size_t i = 0; i <= shown.size(); ++i) {
    const char ch = i < shown.size() ? shown[i] : ' ';
    if (shown.compare(i, 8, "https://") == 0) inAddress = true;
    if (inAddress) {
      if (ch == ' ' || (ch == ':' && i + 1 < shown.size() && shown[i + 1] == ' ')) inAddress = false;
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(ch))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      continue;
    }
    if (libraryWords.contains(word)) found.push_back(word);
    word.clear();
  }
  return found;
}

// Each call the flows make, against a peer whose answer breaks in one way: the text the
// flow would show is Dutch, without a word of the library's messages.
TEST(Friendly, BrokenAnswersToEveryCallReadAsDutch) {
  using Call = std::function<Status(const std::string& address)>;
  const Sha256& fingerprint = testCertificate().fingerprint;
  const auto device = [&](const std::string& address) {
    return savedDevice{deviceID(fingerprint), "Andere pc", address, Bytes(fingerprint.begin(), fingerprint.end()),
                       std::string(32, 'A')};
  };
  // The session calls run on a viewer that joined first.
  const auto joinedThen = [&](std::function<Status(viewer&)> then) -> Call {
    return [&, then](const std::string& address) -> Status {
      auto v = dial(Context(), address, fingerprint, "s");
      if (!v) return fail(v.error().wrap("join vooraf mislukt"));
      return then(**v);
    };
  };
  struct Named {
    const char* name;
    bool joinsFirst;
    Call call;
    bool readsBody = true;  // input and leave want no answer body and read none
  };
  const std::vector<Named> calls = {
      {"join", false, [&](const std::string& a) -> Status {
         auto v = dial(Context(), a, fingerprint, "s");
         if (!v) return fail(v.error());
         return {};
       }},
      {"frame", true, joinedThen([](viewer& v) -> Status {
         auto image = v.frame(Context());
         if (!image) return fail(image.error());
         return {};
       })},
      {"input", true, joinedThen([](viewer& v) { return v.send(Context(), "click", "", 0.5, 0.5); }), false},
      // What `leave` sends; it tells nobody of a failure, but its error must read the same.
      {"leave", true, joinedThen([](viewer& v) -> Status {
         auto reply = v.request(Context(), "POST", "/leave", v.token(), {});
         if (!reply) return fail(reply.error());
         return {};
       }),
       false},
      {"pair", false, [&](const std::string& a) -> Status {
         auto paired = pairDevice(Context(), pairingCode(a, fingerprint, std::string(32, 'B')), "Helper");
         if (!paired) return fail(paired.error());
         return {};
       }},
      {"status", false, [&](const std::string& a) -> Status {
         auto checked = checkDevice(Context(), device(a));
         if (!checked) return fail(checked.error());
         return {};
       }},
      {"connect", false, [&](const std::string& a) -> Status {
         auto v = reconnect(Context(), device(a));
         if (!v) return fail(v.error());
         return {};
       }},
  };
  const struct {
    const char* name;
    PeerStep step;
    bool inBody;
  } faults[] = {{"cut head", PeerStep::cutHead, false},
                {"garbled head", PeerStep::garbledHead, false},
                {"cut body", PeerStep::closeMidReply, true},
                {"wrong content type", PeerStep::wrongType, true}};
  int failures = 0;
  for (const auto& call : calls) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(call.name) + ", " + fault.name);
      std::vector<PeerStep> script;
      if (call.joinsFirst) script.push_back(PeerStep::joined);
      script.push_back(fault.step);
      ScriptedPeer peer(script);
      auto result = call.call(peer.address());
      // A call that reads no body succeeds on any head; every other broken answer fails.
      if (result) {
        EXPECT_TRUE(fault.inBody && !call.readsBody);
        continue;
      }
      ++failures;
      const std::string shown = app::friendly(result.error());
      EXPECT_EQ(englishIn(shown), std::vector<std::string>{}) << shown << " (" << result.error().text() << ")";
    }
  }
  EXPECT_EQ(failures, 7 * 4 - 2 * 2);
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
