// The servers of this pc as a helper meets them: a fresh TLS connection on loopback per
// input, the input's bytes as its plaintext in pieces of the input's choosing, then
// close_notify and the end of the sending half, and the answers read until the server
// closes. So the server's own reading code runs (header and body limits, the refusals,
// the body prefixes, keep-alive, draining, the connection caps), not a copy of its rules.
// The first byte chooses the piece size as in http_request (byte % 64 + 1); with 0x40 set
// the client waits for an answer before it goes (without it the server notices the end
// of the connection while its handler runs and drops the last answer, as it does for a
// helper who leaves); with 0x80 set the input goes to the permanent-access service
// instead of the session host. "SECRET" and "TOKEN" stand for the session host's invite
// secret and session token, or the service's open pairing key and the paired helper's
// access token.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/beast/http.hpp>

#include "fuzz_input.h"
#include "joined_host.h"
#include "paired_service.h"
#include "tls_client.h"

using namespace kolibrant;
using namespace std::chrono_literals;
namespace http = boost::beast::http;

namespace {

// Every deadline of a server cut down, though no input should reach one: the client
// always ends its sending half, so the server sees the end of every request at once.
void shorten(ServerLimits& limits) {
  limits.headerTimeout = 2s;
  limits.requestTimeout = 3s;
  limits.writeTimeout = 2s;
  limits.idleTimeout = 1s;
}

HostTimings sessionTimings() {
  HostTimings timings;
  timings.approvalWait = 1s;
  shorten(timings.server);
  return timings;
}

PermanentTimings permanentTimings() {
  PermanentTimings timings;  // with the service's own body prefixes
  timings.question = 1s;
  timings.unjoined = 1s;
  timings.session = sessionTimings();
  shorten(timings.server);
  return timings;
}

// Where an input goes and what its placeholders stand for.
struct Server {
  std::string address;
  std::string secret;
  std::string token;
};

Server sessionHost() {
  fuzz::JoinedHost& joined = fuzz::joinedHost(sessionTimings());
  return {joined.h->invite().Address, joined.h->invite().Secret, joined.token};
}

Server permanentService() {
  fuzz::PairedService& paired = fuzz::pairedService(permanentTimings());
  return {paired.service->address(), paired.pairKey, paired.token};
}

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "tls_request: %s\n", what);
  fuzz::broken();
}

// Far beyond every server deadline: a server that holds on longer is at fault.
constexpr auto patience = 6s;
// How long a client that waits for an answer gives the server. A handler slower than
// this (on a machine under load) loses its answer, as the last one does without waiting:
// the input then covers less, but nothing fails.
constexpr auto answerWait = 30ms;

// Opens a connection to the live server; a host that stopped during the last input (after
// /leave) refuses or drops it, and a new host is made.
Server connect(fuzz::TlsClient& client, bool permanent) {
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  for (;;) {
    Server server = permanent ? permanentService() : sessionHost();
    if (client.open(server.address, std::chrono::steady_clock::now() + patience)) return server;
    // Refused while the server lives: its connection caps count connections that are gone.
    if (std::chrono::steady_clock::now() >= giveUp) broken("the live server refuses connections");
    std::this_thread::sleep_for(5ms);
  }
}

// The answers as they came: whole HTTP responses, each with "Cache-Control: no-store".
// The last one may be cut short when the connection ended in its middle. Gives how many
// are whole.
std::size_t wholeAnswers(std::string_view bytes) {
  std::size_t whole = 0;
  for (; !bytes.empty(); ++whole) {
    http::response_parser<http::string_body> parser;
    parser.body_limit(1 << 20);
    parser.eager(true);
    while (!parser.is_done()) {
      boost::beast::error_code ec;
      std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
      bytes.remove_prefix(used);
      if (ec == http::error::need_more && used == 0) return whole;
      if (ec && ec != http::error::need_more) broken("an answer is no HTTP response");
    }
    if (parser.get()[http::field::cache_control] != "no-store") broken("an answer lacks Cache-Control: no-store");
  }
  return whole;
}

// Waits for one more whole answer than there was when the input had gone out, unless the
// server closes first.
void awaitAnswer(fuzz::TlsClient& client) {
  const std::size_t before = wholeAnswers(client.received());
  const auto by = std::chrono::steady_clock::now() + answerWait;
  while (!client.ended() && wholeAnswers(client.received()) == before && client.readMore(by)) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // A server that closes while the client writes must not end the run.
  signal(SIGPIPE, SIG_IGN);
  // The server frees a connection on its own threads, often just after the input has
  // returned, so an input's allocations never balance its frees; libFuzzer would then run
  // nearly every input twice and scan the whole heap after it. Leaks are still reported
  // when the run ends. Given first, so that a -detect_leaks on the command line wins.
  static char noLeakScanPerInput[] = "-detect_leaks=0";
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, noLeakScanPerInput);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size() - 1);
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const bool waitForAnswer = (data[0] & 0x40) != 0;
  const bool permanent = (data[0] & 0x80) != 0;
  fuzz::TlsClient client;
  const Server server = connect(client, permanent);
  const std::string input = fuzz::withCredentials(fuzz::text(data + 1, size - 1), server.secret, server.token);
  for (std::string_view unsent = input; !unsent.empty(); unsent.remove_prefix(std::min(piece, unsent.size()))) {
    if (!client.send(unsent.substr(0, piece), std::chrono::steady_clock::now() + patience)) break;
  }
  if (waitForAnswer) awaitAnswer(client);
  if (!client.finish(std::chrono::steady_clock::now() + patience)) broken("the server held the connection open");
  wholeAnswers(client.received());
  return 0;
}
