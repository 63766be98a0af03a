/*
 * Serves HTTPS from a single io thread: acceptLoop spawns one serve coroutine per connection, and
 * serve loops over its requests, reading each, passing it through runHandler to the worker pool
 * and writing the answer back. Connection state and the set of connections are touched only on the
 * io thread and so need no lock; close gets there by posting. Shutdown works by closing sockets:
 * pending operations fail, the coroutines unwind and each serve removes its own connection.
 */
#include "session/https_server.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio/thread_pool.hpp>
#include <openssl/ssl.h>

#include "base/crypto.h"
#include "session/asio_common.h"

namespace kolibrant {

using namespace net;

ServerResponse ServerResponse::text(int status, std::string_view message) {
  ServerResponse response;
  response.status = status;
  response.contentType = "text/plain; charset=utf-8";
  response.body = std::string(message) + "\n";
  return response;
}

ServerResponse ServerResponse::empty(int status) {
  ServerResponse response;
  response.status = status;
  return response;
}

namespace {

// Shared by serve, watch and the set of connections, so a read still posted when serve ends keeps
// alive the stream and buffer it uses.
struct Connection {
  Connection(tcp::socket socket, ssl::context& tls)
      : stream(std::move(socket), tls), deadline(stream.get_executor(), stream.lowest_layer()),
        watchSignal(stream.get_executor()) {}

  void close() {
    ErrorCode ignored;
    stream.next_layer().close(ignored);
  }

  // Must stay the first member: deadline and watchSignal are built from its executor and socket.
  SslStream stream;
  PhaseDeadline deadline;
  beast::flat_buffer buffer;
  // While a handler runs, one read stays posted so that a helper who goes away is
  // noticed at once; bytes it brings are the start of the next request.
  bool watching = false;
  bool gone = false;
  // Used as an event, not a clock: awaitNextBytes waits on it without an expiry, and watch cancels
  // it to wake the waiter.
  asio::steady_timer watchSignal;
};

Result<void> configureTls(ssl::context& tls, const TlsCertificate& certificate) {
  SSL_CTX* ctx = tls.native_handle();
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) != 1 ||
      SSL_CTX_use_certificate_ASN1(ctx, static_cast<int>(certificate.der.size()), certificate.der.data()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, certificate.key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    return fail(openSslErrorText("TLS-instellingen mislukt"));
  }
  // Nobody resumes: the viewer pins every connection with a full handshake.
  SSL_CTX_set_num_tickets(ctx, 0);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  return {};
}

// "/frame?x=1" gives "/frame"; without a '?' find yields npos and the whole target remains. The
// result is a view into target.
std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

}  // namespace

struct HttpsServer::Impl : std::enable_shared_from_this<Impl> {
  Impl(ServerLimits limits, Handler handler, std::function<void()> onEnded)
      : workers(limits.workers), limits(limits), handler(std::move(handler)), onEnded(std::move(onEnded)) {}

  asio::io_context io{1};
  asio::thread_pool workers;
  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  ServerLimits limits;
  Handler handler;
  std::function<void()> onEnded;
  Context lifetime = Context::background().withCancel();
  std::set<std::shared_ptr<Connection>> connections;  // io thread only
  std::string local;
  std::thread thread;
  std::atomic<bool> closing{false};

  asio::awaitable<void> acceptLoop();
  asio::awaitable<void> serve(std::shared_ptr<Connection> c);
  asio::awaitable<bool> awaitNextBytes(Connection& c);
  asio::awaitable<ServerResponse> runHandler(ServerRequest& request);
  asio::awaitable<bool> writeResponse(Connection& c, ServerResponse& response, bool keepAlive);
  asio::awaitable<void> drainUnreadBody(Connection& c);
  void startWatch(const std::shared_ptr<Connection>& c, const Context& requestCtx);
  void closeAll();
};

asio::awaitable<void> HttpsServer::Impl::acceptLoop() {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(useTuple);
    if (ec) {
      if (ec == asio::error::operation_aborted || closing) break;
      // Transient per-connection failures (a reset before accept) do not end serving.
      if (ec == asio::error::connection_aborted || ec == asio::error::connection_reset) continue;
      break;
    }
    // Connections still in their handshake count too. With a limit of 64, the 65th socket is
    // closed before any TLS work.
    if (connections.size() >= limits.maxConnections) {
      ErrorCode ignored;
      socket.close(ignored);
      continue;
    }
    // Replies are written whole; waiting to coalesce small segments only adds latency.
    ErrorCode ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<Connection>(std::move(socket), tls);
    connections.insert(connection);
    asio::co_spawn(io, serve(connection), asio::detached);
  }
  // After close this is a second sweep: it catches a connection whose accept had already completed
  // when the posted closeAll ran. onEnded comes last, once the listener and the sockets are
  // closed.
  closing = true;
  closeAll();
  if (onEnded) onEnded();
}

void HttpsServer::Impl::closeAll() {
  ErrorCode ignored;
  acceptor.close(ignored);
  for (const auto& c : connections) c->close();
  lifetime.cancel();
}

asio::awaitable<bool> HttpsServer::Impl::awaitNextBytes(Connection& c) {
  if (c.buffer.size() > 0) co_return true;
  c.deadline.arm(limits.idleTimeout);
  // The read posted by startWatch may still be pending, and a second one on the same stream and
  // buffer must not overlap it, so wait for that one to end.
  if (c.watching) {
    c.watchSignal.expires_at(asio::steady_timer::time_point::max());
    co_await c.watchSignal.async_wait(useTuple);
  } else {
    auto [ec, n] = co_await c.stream.async_read_some(c.buffer.prepare(16 * 1024), useTuple);
    c.buffer.commit(n);
    if (ec) c.gone = true;
  }
  co_return !c.gone && c.buffer.size() > 0;
}

namespace {

// Free coroutines with by-value parameters: GCC 12 mishandles the captures of lambda
// coroutines (they can be destroyed twice), so none are used here.
asio::awaitable<void> watch(std::shared_ptr<Connection> c, Context requestCtx) {
  auto [ec, n] = co_await c->stream.async_read_some(c->buffer.prepare(16 * 1024), useTuple);
  c->buffer.commit(n);
  // Cleared before the wake-up. If nobody waits on the signal yet, the cancel does nothing, and
  // awaitNextBytes later finds watching false and goes by the buffer or a read of its own.
  c->watching = false;
  if (ec) {
    c->gone = true;
    requestCtx.cancel();
  }
  c->watchSignal.cancel();
}

// Runs on a worker thread, so it touches the handler and the request but not the Connection. The
// request pointer stays valid because serve is suspended until this finishes.
asio::awaitable<ServerResponse> invoke(std::shared_ptr<HttpsServer::Impl> self, ServerRequest* request) {
  try {
    co_return self->handler(*request);
  } catch (const std::exception&) {
    co_return ServerResponse::text(500, "Interne fout.");
  }
}

}  // namespace

void HttpsServer::Impl::startWatch(const std::shared_ptr<Connection>& c, const Context& requestCtx) {
  // Bytes of the next request are already here, so no read is posted; a client that leaves during
  // this handler is then noticed only by a later read or write.
  if (c->buffer.size() > 0) return;
  c->watching = true;
  asio::co_spawn(io, watch(c, requestCtx), asio::detached);
}

asio::awaitable<ServerResponse> HttpsServer::Impl::runHandler(ServerRequest& request) {
  auto task = invoke(shared_from_this(), &request);
  // The handler runs on the pool, but the await resumes on the io thread, so serve can go on using
  // the Connection without a lock.
  ServerResponse response = co_await asio::co_spawn(workers, std::move(task), asio::use_awaitable);
  co_return response;
}

asio::awaitable<bool> HttpsServer::Impl::writeResponse(Connection& c, ServerResponse& response, bool keepAlive) {
  http::response<http::buffer_body> message{static_cast<http::status>(response.status), 11};
  message.set(http::field::cache_control, "no-store");
  if (!response.contentType.empty()) message.set(http::field::content_type, response.contentType);
  const bool jpeg = response.jpeg.size() > 0;
  // The buffer body takes a mutable pointer, though sending only reads through it. It points into
  // response, which must therefore outlive the write.
  void* data = jpeg ? const_cast<std::uint8_t*>(response.jpeg.data()) : static_cast<void*>(response.body.data());
  std::size_t size = jpeg ? response.jpeg.size() : response.body.size();
  message.body().data = size > 0 ? data : nullptr;
  message.body().size = size;
  message.body().more = false;
  // HTTP forbids Content-Length on a 204; other statuses carry it, even when it is 0, so the
  // client knows where the body ends.
  if (response.status != 204) message.content_length(size);
  message.keep_alive(keepAlive);
  c.deadline.arm(limits.writeTimeout);
  http::response_serializer<http::buffer_body> serializer{message};
  auto [ec, n] = co_await http::async_write(c.stream, serializer, useTuple);
  co_return !ec;
}

// Closing a socket with unread bytes resets the connection, and a reset can destroy the
// refusal before the client reads it (Windows does). So stop sending, swallow what the
// client still sends for a moment, and only then close.
asio::awaitable<void> HttpsServer::Impl::drainUnreadBody(Connection& c) {
  ErrorCode ec;
  c.stream.next_layer().shutdown(tcp::socket::shutdown_send, ec);
  c.deadline.arm(std::chrono::seconds(1));
  std::array<char, 16 * 1024> scratch;
  // Reads the raw socket, since the content no longer matters. The loop ends on an error or end of
  // stream, or at 4 MiB, which takes at least 256 reads of 16 KiB.
  for (std::size_t total = 0; !ec && total < 4 * 1024 * 1024;) {
    std::size_t n;
    std::tie(ec, n) = co_await c.stream.next_layer().async_read_some(asio::buffer(scratch), useTuple);
    total += n;
  }
}

asio::awaitable<void> HttpsServer::Impl::serve(std::shared_ptr<Connection> c) {
  auto started = std::chrono::steady_clock::now();
  // For the first request this one deadline spans both handshake and header; later requests get a
  // fresh one once their first bytes are in.
  c->deadline.arm(limits.headerTimeout);
  auto [handshakeError] = co_await c->stream.async_handshake(ssl::stream_base::server, useTuple);
  bool open = !handshakeError && !closing;
  std::string remoteIP;
  if (open) {
    ErrorCode ec;
    auto remote = c->stream.next_layer().remote_endpoint(ec);
    if (!ec) remoteIP = remote.address().to_string();
  }
  for (bool first = true; open; first = false) {
    if (!first) {
      if (!co_await awaitNextBytes(*c)) break;
      started = std::chrono::steady_clock::now();
      c->deadline.arm(limits.headerTimeout);
    }
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.headerLimit));
    // With a limit set here, a large Content-Length would already fail the header read. Lifted,
    // the header still arrives and the handler can answer with bodyTooLarge set.
    parser.body_limit(boost::none);
    auto [headerError, headerBytes] = co_await http::async_read_header(c->stream, c->buffer, parser, useTuple);
    if (headerError) {
      if (headerError == http::error::header_limit) {
        auto response = ServerResponse::text(431, "Request Header Fields Too Large");
        co_await writeResponse(*c, response, false);
      } else if (headerError.category() == http::make_error_code(http::error::bad_method).category() &&
                 headerError != http::error::end_of_stream && headerError != http::error::partial_message) {
        auto response = ServerResponse::text(400, "Bad Request");
        co_await writeResponse(*c, response, false);
      }
      break;
    }
    if (parser.chunked()) {
      // Our peers always send a length, and the chunk parser of Boost 1.81 asserts in
      // debug builds on a trailer that arrives in small pieces: refuse such a body unread.
      auto response = ServerResponse::text(411, "Length Required");
      if (co_await writeResponse(*c, response, false)) co_await drainUnreadBody(*c);
      break;
    }
    ServerRequest request;
    request.remoteIP = remoteIP;
    auto length = parser.content_length();
    if (length && *length > limits.bodyLimit) {
      request.bodyTooLarge = true;
    } else {
      parser.body_limit(limits.bodyLimit);
      // Counted from started, not from now: if the header took 3 s of an 8 s requestTimeout, 5 s
      // remain for the body.
      c->deadline.armAt(started + limits.requestTimeout);
      auto [bodyError, bodyBytes] = co_await http::async_read(c->stream, c->buffer, parser, useTuple);
      if (bodyError == http::error::body_limit) {
        request.bodyTooLarge = true;
      } else if (bodyError) {
        break;
      }
    }
    // No deadline runs while the handler works, since it may be waiting for a person.
    c->deadline.disarm();
    auto& header = parser.get();
    request.method = std::string(header.method_string());
    request.path = std::string(pathOf(header.target()));
    request.authorization = std::string(header[http::field::authorization]);
    if (!request.bodyTooLarge) request.body = std::move(parser.get().body());
    // An unread body would be parsed as the next request, so the connection cannot be reused after
    // one.
    bool keepAlive = header.keep_alive() && !request.bodyTooLarge;
    // A child of lifetime, so closeAll ends the requests of all connections, while watch can end
    // this one alone.
    request.ctx = lifetime.withCancel();
    if (keepAlive) startWatch(c, request.ctx);

    // This local also carries heldUntilSent, let go on the io thread when this pass ends, after
    // the write and any drain.
    auto response = co_await runHandler(request);
    if (closing || c->gone) break;
    bool written = co_await writeResponse(*c, response, keepAlive);
    if (written && request.bodyTooLarge) co_await drainUnreadBody(*c);
    if (!written || !keepAlive) break;
  }
  c->deadline.disarm();
  c->close();
  connections.erase(c);
}

Result<std::unique_ptr<HttpsServer>> HttpsServer::start(const std::string& bindIP, std::uint16_t port,
                                                        const TlsCertificate& certificate, ServerLimits limits,
                                                        Handler handler, std::function<void()> onEnded) {
  auto impl = std::make_shared<Impl>(limits, std::move(handler), std::move(onEnded));
  if (auto status = configureTls(impl->tls, certificate); !status) return fail(status.error());
  ErrorCode ec;
  auto address = asio::ip::make_address_v4(bindIP, ec);
  if (ec) return fail(socketError(ec).wrap("listen tcp " + bindIP));
  tcp::endpoint endpoint(address, port);
  const auto listenError = [&] { return fail(socketError(ec).wrap("listen tcp " + endpoint.address().to_string() + ":" + std::to_string(port))); };
  if (impl->acceptor.open(endpoint.protocol(), ec); ec) return listenError();
#ifndef _WIN32
  // A fixed port must be reusable at once after a restart; Windows allows that by default
  // and its SO_REUSEADDR would let another program steal the port.
  if (impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) return listenError();
#endif
  if (impl->acceptor.bind(endpoint, ec); ec) return listenError();
  if (impl->acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) return listenError();
  // Asks the socket, because with port 0 the real number is known only after bind.
  auto local = impl->acceptor.local_endpoint(ec);
  if (ec) return listenError();
  impl->local = local.address().to_string() + ":" + std::to_string(local.port());
  // Queued before the thread starts, because run returns at once when it has no work.
  asio::co_spawn(impl->io, impl->acceptLoop(), asio::detached);
  impl->thread = std::thread([raw = impl.get()] { raw->io.run(); });
  return std::unique_ptr<HttpsServer>(new HttpsServer(std::move(impl)));
}

std::string HttpsServer::localAddress() const { return impl_->local; }

void HttpsServer::close() {
  // Only the first caller posts; once acceptLoop has ended by itself the flag is set as well and
  // there is nothing left to close.
  if (impl_->closing.exchange(true)) return;
  // Posted because the set of connections belongs to the io thread; the captured pointer keeps
  // Impl alive until then.
  asio::post(impl_->io, [impl = impl_] { impl->closeAll(); });
}

HttpsServer::~HttpsServer() {
  close();
  if (impl_->thread.get_id() == std::this_thread::get_id()) {
    // Destroyed from its own callback: the thread cannot wait for itself.
    impl_->thread.detach();
    return;
  }
  // run returns once the coroutines have ended, so this also waits for handlers still working.
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->workers.join();
}

}  // namespace kolibrant
