/*
 * Runs a small TLS server on its own thread, with one coroutine that accepts and one for each
 * connection. A request read whole is recorded and takes the next step of a script shared by the
 * connections, which decides the bytes sent back and whether the connection is cut. The test's
 * thread reaches sockets by posting to the io thread, while the script position, requests and
 * connection count sit behind a mutex. Closing the sockets ends the coroutines, which lets the
 * thread finish.
 */
#include "scripted_peer.h"

#include <future>
#include <set>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <openssl/ssl.h>

#include "fixtures.h"

namespace kolibrant::testing {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
namespace {

// Makes a failed operation return its error as the first tuple element instead of throwing, so a
// closed socket is an ordinary way out of the loops.
constexpr auto useTuple = asio::as_tuple(asio::use_awaitable);

struct PeerConnection {
  PeerConnection(tcp::socket socket, ssl::context& tls) : stream(std::move(socket), tls) {}
  void reset() {
    boost::system::error_code ignored;
    // Lingering for zero seconds makes the close send a TCP reset instead of an orderly end.
    stream.next_layer().set_option(tcp::socket::linger(true, 0), ignored);
    stream.next_layer().close(ignored);
  }
  ssl::stream<tcp::socket> stream;
  boost::beast::flat_buffer buffer;
};

std::string replyFor(PeerStep step) {
  const auto whole = [](std::string_view type, std::string_view body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  };
  switch (step) {
    case PeerStep::closeMidReply:
      // Declares 1000 bytes but sends the five of "first", so the client is still owed 995 when
      // the connection closes.
      return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n\r\nfirst";
    case PeerStep::joined:
      return whole("application/json", R"({"Token":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","Control":true})");
    case PeerStep::cutHead: return "HTTP/1.1 200 OK\r\nContent-Ty";
    case PeerStep::garbledHead: return "HTTP/1.1 2x0 Welcome\r\n\r\n";
    case PeerStep::wrongType:
      return whole("text/html", "<html><body>Welcome to the router login page</body></html>");
    // Serves `answer`. The steps `close` and `reset` don't get here, as serve() acts on them
    // before asking for a reply.
    default: return whole("text/plain", "ok");
  }
}

}  // namespace

struct ScriptedPeer::State {
  explicit State(std::vector<PeerStep> script) : script(std::move(script)) {}

  // Records the request and picks its step under one lock, so the nth entry of `requests` is the
  // one that got the nth step, even when connections overlap.
  PeerStep take(std::string request) {
    std::lock_guard lock(mu);
    requests.push_back(std::move(request));
    return next < script.size() ? script[next++] : PeerStep::answer;
  }

  asio::awaitable<void> acceptLoop();
  asio::awaitable<void> serve(std::shared_ptr<PeerConnection> c);

  // Declared before the acceptor and the open connections because members are destroyed in reverse
  // order and those still need it.
  asio::io_context io;
  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mu;
  std::vector<PeerStep> script;  // guarded by mu
  std::size_t next = 0;          // guarded by mu
  std::vector<std::string> requests;  // guarded by mu
  int connections = 0;                // guarded by mu
  std::set<std::shared_ptr<PeerConnection>> open;  // io thread only
};

asio::awaitable<void> ScriptedPeer::State::acceptLoop() {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(useTuple);
    if (ec) co_return;
    auto c = std::make_shared<PeerConnection>(std::move(socket), tls);
    // Entered before the handshake, so that the destructor and resetConnections() also reach a
    // connection that hasn't finished it.
    open.insert(c);
    asio::co_spawn(io, serve(c), asio::detached);
  }
}

asio::awaitable<void> ScriptedPeer::State::serve(std::shared_ptr<PeerConnection> c) {
  auto [handshakeError] = co_await c->stream.async_handshake(ssl::stream_base::server, useTuple);
  if (!handshakeError) {
    {
      std::lock_guard lock(mu);
      ++connections;
    }
    for (;;) {
      // A parser serves one message only, so each request gets a new one. The buffer belongs to
      // the connection and keeps bytes already read of the next request.
      http::request_parser<http::string_body> parser;
      parser.body_limit(1024 * 1024);
      auto [readError, n] = co_await http::async_read(c->stream, c->buffer, parser, useTuple);
      // Covers a client that has gone, sockets closed by the destructor or a reset, and a body
      // over the 1 MiB limit.
      if (readError) break;
      const auto& request = parser.get();
      PeerStep step = take(std::string(request.method_string()) + " " + std::string(request.target()));
      if (step == PeerStep::close) break;
      if (step == PeerStep::reset) {
        c->reset();
        break;
      }
      // A local of the coroutine, so the bytes stay valid while the write is awaited.
      std::string reply = replyFor(step);
      auto [writeError, written] = co_await asio::async_write(c->stream, asio::buffer(reply), useTuple);
      if (writeError || step == PeerStep::closeMidReply || step == PeerStep::cutHead ||
          step == PeerStep::garbledHead) {
        break;
      }
    }
  }
  // Without a TLS goodbye: the client sees the connection end, not a polite close.
  boost::system::error_code ignored;
  c->stream.next_layer().close(ignored);
  open.erase(c);
}

ScriptedPeer::ScriptedPeer(std::vector<PeerStep> script) : state_(std::make_unique<State>(std::move(script))) {
  const auto& certificate = testCertificate().certificate;
  SSL_CTX* ctx = state_->tls.native_handle();
  // A client that can't speak TLS 1.3 fails the handshake and isn't counted as a connection.
  SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
  SSL_CTX_use_certificate_ASN1(ctx, static_cast<int>(certificate.der.size()), certificate.der.data());
  SSL_CTX_use_PrivateKey(ctx, certificate.key.get());
  // Port 0 has the system pick a free port, which address() reads back from the acceptor.
  tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
  state_->acceptor.open(loopback.protocol());
  state_->acceptor.bind(loopback);
  state_->acceptor.listen();
  // Spawned before the thread starts, so run() finds work; with none it would return at once. The
  // acceptor already listens by then, so a client may connect as soon as the constructor returns.
  asio::co_spawn(state_->io, state_->acceptLoop(), asio::detached);
  state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

ScriptedPeer::~ScriptedPeer() {
  // Everything the peer waits for is a socket: closing them all lets its thread run out.
  asio::post(state_->io, [state = state_.get()] {
    boost::system::error_code ignored;
    state->acceptor.close(ignored);
    for (const auto& c : state->open) c->stream.next_layer().close(ignored);
  });
  state_->thread.join();
}

std::string ScriptedPeer::address() const {
  return "127.0.0.1:" + std::to_string(state_->acceptor.local_endpoint().port());
}

std::vector<std::string> ScriptedPeer::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

int ScriptedPeer::connections() const {
  std::lock_guard lock(state_->mu);
  return state_->connections;
}

// Blocks until the io thread has run the posted work, so calling it from that thread would never
// return.
void ScriptedPeer::resetConnections() {
  std::promise<void> done;
  asio::post(state_->io, [&] {
    // reset() only closes the socket. Each coroutine takes its connection out of the set when it
    // resumes later on this same thread, so the set doesn't change during the loop.
    for (const auto& c : state_->open) c->reset();
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace kolibrant::testing
