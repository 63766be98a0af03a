#include "net/https_server.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include <openssl/ssl.h>

#include "base/crypto.h"
#include "net/asio_common.h"
#include "net/runtime_asio.h"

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

struct Connection {
  Connection(tcp::socket socket, ssl::context& tls, std::string remoteIP)
      : stream(std::move(socket), tls), deadline(stream.get_executor(), stream.lowest_layer()),
        watchSignal(stream.get_executor()), replySignal(stream.get_executor()), remoteIP(std::move(remoteIP)) {}

  void close() {
    ErrorCode ignored;
    stream.next_layer().close(ignored);
    watchSignal.cancel();
    replySignal.cancel();
  }

  SslStream stream;
  PhaseDeadline deadline;
  beast::flat_buffer buffer;
  // While a handler runs, one read stays posted so that a helper who goes away is
  // noticed at once; bytes it brings are the start of the next request.
  bool watching = false;
  bool gone = false;
  asio::steady_timer watchSignal;
  // Woken when the handler's answer is in, the helper went away or the server closes.
  asio::steady_timer replySignal;
  const std::string remoteIP;  // empty when the system could not tell
};

// One handler call. The pool fills `response` by posting to the io thread, so the
// connection reads it on the io thread only; a connection that gave up never reads it.
struct HandlerCall {
  ServerRequest request;
  std::optional<ServerResponse> response;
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

std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// Accept failures that say "not now" rather than "never": a reset before accept, or the
// process or system short of descriptors, buffers or memory.
bool transientAcceptError(const ErrorCode& ec) {
  return ec == asio::error::connection_aborted || ec == asio::error::connection_reset ||
         ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == std::errc::too_many_files_open_in_system || ec == asio::error::try_again;
}

}  // namespace

struct HttpsServer::Impl : std::enable_shared_from_this<Impl> {
  Impl(ServerLimits limits, Handler handler, std::function<void()> onEnded)
      : limits(limits), handler(std::move(handler)), onEnded(std::move(onEnded)) {}

  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor acceptor{runtime::io()};
  asio::steady_timer acceptPause{runtime::io()};
  ServerLimits limits;
  Handler handler;
  std::function<void()> onEnded;
  Context lifetime = Context::background().withCancel();
  std::string local;
  // io thread only:
  std::set<std::shared_ptr<Connection>> connections;
  std::map<std::string, std::size_t> perAddress;  // open connections by remote IP
  bool closing = false;
  // The coroutines still running (accept loop, connections, watches), held apart from
  // the server so that a coroutine can let go of the server and its connection, and with
  // them every TLS object, before it counts itself out.
  struct Fence {
    std::mutex mu;
    std::condition_variable cv;
    int running = 0;    // guarded by mu
    bool shut = false;  // guarded by mu: closeAll ran
    // Set when `close` begins or serving ends: a handler still queued on the pool is
    // then never called. Tested and set under mu, together with `calls`, so that no call
    // slips in between a close's test and its return.
    bool refusing = false;  // guarded by mu
    int calls = 0;          // guarded by mu: handler calls under way

    // Counts a coroutine from before it is spawned until `leave`, so that `close` never
    // misses one that has yet to start.
    void enter() {
      std::lock_guard lock(mu);
      ++running;
    }
    void leave() {
      {
        std::lock_guard lock(mu);
        --running;
      }
      cv.notify_all();
    }
  };
  const std::shared_ptr<Fence> fence = std::make_shared<Fence>();
  std::atomic<bool> closeRequested{false};
  std::atomic<bool> served{false};

  // A coroutine's count, on every way out. Declared first in a coroutine, so that the
  // coroutine's own references, declared after it, are gone when it counts out.
  struct Running {
    explicit Running(std::shared_ptr<Fence> fence) : fence(std::move(fence)) {}
    ~Running() { fence->leave(); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    const std::shared_ptr<Fence> fence;
  };

  asio::awaitable<void> acceptLoop(std::shared_ptr<Impl> self);
  asio::awaitable<void> serve(std::shared_ptr<Impl> self, std::shared_ptr<Connection> c);
  asio::awaitable<bool> awaitNextBytes(Connection& c);
  asio::awaitable<std::optional<ServerResponse>> runHandler(std::shared_ptr<Connection> c, ServerRequest request,
                                                            Clock::time_point replyBy);
  asio::awaitable<bool> writeResponse(Connection& c, ServerResponse& response, bool keepAlive);
  asio::awaitable<void> drainUnreadBody(Connection& c);
  void startWatch(const std::shared_ptr<Connection>& c, const Context& requestCtx);
  void closeAll();
};

asio::awaitable<void> HttpsServer::Impl::acceptLoop(std::shared_ptr<Impl> owner) {
  Running counted(fence);
  const auto self = std::move(owner);
  try {
    std::chrono::milliseconds backoff{5};
    while (!closing) {
      auto [ec, socket] = co_await acceptor.async_accept(useTuple);
      if (closing) break;
      if (ec) {
        if (!transientAcceptError(ec)) break;
        // Give the system a moment to free what it lacks, then try again.
        acceptPause.expires_after(backoff);
        co_await acceptPause.async_wait(useTuple);
        backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
        continue;
      }
      backoff = std::chrono::milliseconds(5);
      if (limits.onAccept) limits.onAccept();
      ErrorCode ignored;
      auto remote = socket.remote_endpoint(ignored);
      std::string remoteIP = ignored ? std::string() : remote.address().to_string();
      auto& fromThere = perAddress[remoteIP];
      if (connections.size() >= limits.maxConnections || fromThere >= limits.maxConnectionsPerAddress) {
        if (fromThere == 0) perAddress.erase(remoteIP);
        socket.close(ignored);
        continue;
      }
      // Replies are written whole; waiting to coalesce small segments only adds latency.
      socket.set_option(tcp::no_delay(true), ignored);
      ++fromThere;
      auto connection = std::make_shared<Connection>(std::move(socket), tls, std::move(remoteIP));
      connections.insert(connection);
      fence->enter();
      asio::co_spawn(runtime::io(), serve(self, connection), asio::detached);
    }
  } catch (const std::exception&) {
    // Falls through: serving ends, and the owner hears of it below.
  }
  if (closing) co_return;
  closeAll();
  if (onEnded) onEnded();
}

void HttpsServer::Impl::closeAll() {
  closing = true;
  ErrorCode ignored;
  acceptor.close(ignored);
  acceptPause.cancel();
  for (const auto& c : connections) c->close();
  lifetime.cancel();
  {
    std::lock_guard lock(fence->mu);
    fence->refusing = true;
    fence->shut = true;
  }
  fence->cv.notify_all();
}

asio::awaitable<bool> HttpsServer::Impl::awaitNextBytes(Connection& c) {
  if (c.buffer.size() > 0) co_return true;
  c.deadline.arm(limits.idleTimeout);
  if (c.watching) {
    c.watchSignal.expires_at(asio::steady_timer::time_point::max());
    co_await c.watchSignal.async_wait(useTuple);
  } else {
    auto [ec, n] = co_await c.stream.async_read_some(c.buffer.prepare(16 * 1024), useTuple);
    c.buffer.commit(n);
    if (ec) c.gone = true;
  }
  co_return !c.gone && !closing && c.buffer.size() > 0;
}

namespace {

// Free coroutines with by-value parameters: GCC 12 mishandles the captures of lambda
// coroutines (they can be destroyed twice), so none are used here.
asio::awaitable<void> watch(std::shared_ptr<HttpsServer::Impl> server, std::shared_ptr<Connection> connection,
                            Context requestCtx) {
  HttpsServer::Impl::Running counted(server->fence);
  [[maybe_unused]] const auto self = std::move(server);
  const auto c = std::move(connection);
  auto [ec, n] = co_await c->stream.async_read_some(c->buffer.prepare(16 * 1024), useTuple);
  c->buffer.commit(n);
  c->watching = false;
  if (ec) {
    c->gone = true;
    requestCtx.cancel();
    c->replySignal.cancel();
  }
  c->watchSignal.cancel();
}

}  // namespace

void HttpsServer::Impl::startWatch(const std::shared_ptr<Connection>& c, const Context& requestCtx) {
  if (c->buffer.size() > 0) return;
  c->watching = true;
  fence->enter();
  asio::co_spawn(runtime::io(), watch(shared_from_this(), c, requestCtx), asio::detached);
}

namespace {

// The fence whose handler this thread is running, if any: a handler that drops its owner's
// last reference closes its own server, and must not wait for itself.
thread_local const HttpsServer::Impl::Fence* callingFrom = nullptr;

// One handler call as `close` counts it: entered only while the server is not refusing.
class CountedCall {
 public:
  explicit CountedCall(HttpsServer::Impl::Fence& fence) : fence_(fence) {
    std::lock_guard lock(fence_.mu);
    admitted_ = !fence_.refusing;
    if (admitted_) ++fence_.calls;
  }
  ~CountedCall() {
    if (!admitted_) return;
    {
      std::lock_guard lock(fence_.mu);
      --fence_.calls;
    }
    fence_.cv.notify_all();
  }
  CountedCall(const CountedCall&) = delete;
  CountedCall& operator=(const CountedCall&) = delete;
  [[nodiscard]] bool admitted() const { return admitted_; }

 private:
  HttpsServer::Impl::Fence& fence_;
  bool admitted_ = false;
};

}  // namespace

asio::awaitable<std::optional<ServerResponse>> HttpsServer::Impl::runHandler(std::shared_ptr<Connection> c,
                                                                           ServerRequest request,
                                                                           Clock::time_point replyBy) {
  auto call = std::make_shared<HandlerCall>();
  call->request = std::move(request);
  runtime::block([handler = handler, fence = fence, call, weak = std::weak_ptr<Connection>(c)] {
    // Queued behind busy work, the call may come due after `close` began; the owner was
    // promised none then. The connection gives up on its answer by itself.
    CountedCall counted(*fence);
    if (!counted.admitted()) return;
    ServerResponse response;
    const auto* outer = std::exchange(callingFrom, fence.get());
    try {
      response = handler(call->request);
    } catch (const std::exception&) {
      response = ServerResponse::text(500, "Interne fout.");
    }
    callingFrom = outer;
    asio::post(runtime::io(), [call, weak, response = std::move(response)]() mutable {
      call->response = std::move(response);
      if (auto connection = weak.lock()) connection->replySignal.cancel();
    });
  });
  for (;;) {
    if (call->response) co_return std::move(call->response);
    if (closing || c->gone) break;
    if (Clock::now() >= replyBy) {
      // The handler ignored its context; the helper is answered by a closed connection.
      call->request.ctx.cancel();
      break;
    }
    c->replySignal.expires_at(replyBy);
    co_await c->replySignal.async_wait(useTuple);
  }
  co_return std::nullopt;
}

asio::awaitable<bool> HttpsServer::Impl::writeResponse(Connection& c, ServerResponse& response, bool keepAlive) {
  http::response<http::buffer_body> message{static_cast<http::status>(response.status), 11};
  message.set(http::field::cache_control, "no-store");
  if (!response.contentType.empty()) message.set(http::field::content_type, response.contentType);
  if (!response.etag.empty()) message.set(http::field::etag, response.etag);
  for (const auto& [name, value] : response.headers) message.set(name, value);
  const bool jpeg = response.jpeg.size() > 0;
  void* data = jpeg ? const_cast<std::uint8_t*>(response.jpeg.data()) : static_cast<void*>(response.body.data());
  std::size_t size = jpeg ? response.jpeg.size() : response.body.size();
  message.body().data = size > 0 ? data : nullptr;
  message.body().size = size;
  message.body().more = false;
  // A 304 stands for a body it does not carry, so it declares no length either.
  if (response.status != 204 && response.status != 304) message.content_length(size);
  message.keep_alive(keepAlive);
  http::response_serializer<http::buffer_body> serializer{message};
  auto [ec, n] = co_await http::async_write(c.stream, serializer, useTuple);
  co_return !ec;
}

namespace {

// Exactly `size` bytes of the stream, the buffered ones first; false when the stream
// ends or fails before.
asio::awaitable<bool> readExactly(Connection& c, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t buffered = std::min(size, c.buffer.size());
  asio::buffer_copy(asio::buffer(out.data(), buffered), c.buffer.data());
  c.buffer.consume(buffered);
  if (buffered == size) co_return true;
  auto [ec, n] = co_await asio::async_read(c.stream, asio::buffer(out.data() + buffered, size - buffered), useTuple);
  co_return !ec;
}

}  // namespace

// Closing a socket with unread bytes resets the connection, and a reset can destroy the
// refusal before the client reads it (Windows does). So stop sending, swallow what the
// client still sends for a moment, and only then close.
asio::awaitable<void> HttpsServer::Impl::drainUnreadBody(Connection& c) {
  ErrorCode ec;
  c.stream.next_layer().shutdown(tcp::socket::shutdown_send, ec);
  c.deadline.arm(std::chrono::seconds(1));
  std::array<char, 16 * 1024> scratch;
  for (std::size_t total = 0; !ec && total < 4 * 1024 * 1024;) {
    std::size_t n;
    std::tie(ec, n) = co_await c.stream.next_layer().async_read_some(asio::buffer(scratch), useTuple);
    total += n;
  }
}

asio::awaitable<void> HttpsServer::Impl::serve(std::shared_ptr<Impl> owner, std::shared_ptr<Connection> connection) {
  Running counted(fence);
  // `self` keeps the server's state alive while the connection is served. Both are held
  // here rather than as parameters, which outlive every local: the TLS stream (and, as the
  // last holder, the server's TLS context) is freed before the count drops, so `close`
  // returns with no OpenSSL work left on the io thread.
  [[maybe_unused]] const auto self = std::move(owner);
  const auto c = std::move(connection);
  try {
    auto started = std::chrono::steady_clock::now();
    c->deadline.arm(limits.headerTimeout);
    auto [handshakeError] = co_await c->stream.async_handshake(ssl::stream_base::server, useTuple);
    bool open = !handshakeError && !closing;
    const std::string& remoteIP = c->remoteIP;
    for (bool first = true; open; first = false) {
      if (!first) {
        if (!co_await awaitNextBytes(*c)) break;
        started = std::chrono::steady_clock::now();
        c->deadline.arm(limits.headerTimeout);
      }
      http::request_parser<http::string_body> parser;
      parser.header_limit(static_cast<std::uint32_t>(limits.headerLimit));
      parser.body_limit(boost::none);
      auto [headerError, headerBytes] = co_await http::async_read_header(c->stream, c->buffer, parser, useTuple);
      if (headerError) {
        if (headerError == http::error::header_limit) {
          auto response = ServerResponse::text(431, "Request Header Fields Too Large");
          c->deadline.arm(limits.writeTimeout);
          co_await writeResponse(*c, response, false);
        } else if (headerError.category() == http::make_error_code(http::error::bad_method).category() &&
                   headerError != http::error::end_of_stream && headerError != http::error::partial_message) {
          auto response = ServerResponse::text(400, "Bad Request");
          c->deadline.arm(limits.writeTimeout);
          co_await writeResponse(*c, response, false);
        }
        break;
      }
      if (parser.chunked()) {
        // Our peers always send a length, and the chunk parser of Boost 1.81 asserts in
        // debug builds on a trailer that arrives in small pieces: refuse such a body unread.
        auto response = ServerResponse::text(411, "Length Required");
        c->deadline.arm(limits.writeTimeout);
        if (co_await writeResponse(*c, response, false)) co_await drainUnreadBody(*c);
        break;
      }
      ServerRequest request;
      request.remoteIP = remoteIP;
      auto& header = parser.get();
      request.method = std::string(header.method_string());
      request.path = std::string(pathOf(header.target()));
      request.authorization = std::string(header[http::field::authorization]);
      request.ifNoneMatch = std::string(header[http::field::if_none_match]);
      request.accept = std::string(header[http::field::accept]);
      request.prefer = std::string(header["Prefer"]);
      auto length = parser.content_length();
      if (limits.bodyPrefix) {
        // Chunked bodies were refused above, so without a length there is no body.
        std::size_t declared = length ? static_cast<std::size_t>(std::min<std::uint64_t>(*length, SIZE_MAX)) : 0;
        std::size_t most = limits.bodyPrefix(request.path);
        c->deadline.armAt(started + limits.requestTimeout);
        if (!co_await readExactly(*c, std::min(declared, most), request.body)) break;
        request.bodyTooLarge = declared > most;
      } else if (length && *length > limits.bodyLimit) {
        request.bodyTooLarge = true;
      } else {
        parser.body_limit(limits.bodyLimit);
        c->deadline.armAt(started + limits.requestTimeout);
        auto [bodyError, bodyBytes] = co_await http::async_read(c->stream, c->buffer, parser, useTuple);
        if (bodyError == http::error::body_limit) {
          request.bodyTooLarge = true;
        } else if (bodyError) {
          break;
        }
      }
      c->deadline.disarm();
      if (!request.bodyTooLarge && !limits.bodyPrefix) request.body = std::move(parser.get().body());
      const bool tooLarge = request.bodyTooLarge;
      bool keepAlive = header.keep_alive() && !tooLarge;
      request.ctx = lifetime.withCancel();
      Context requestCtx = request.ctx;
      // A helper who goes away is noticed whether or not it meant to keep the connection;
      // the unread rest of a body that was too large is drained below instead.
      if (!tooLarge) startWatch(c, requestCtx);

      const auto replyBy = Clock::now() + limits.writeTimeout;
      auto response = co_await runHandler(c, std::move(request), replyBy);
      requestCtx.cancel();
      if (!response || closing || c->gone) break;
      c->deadline.armAt(replyBy);
      bool written = co_await writeResponse(*c, *response, keepAlive);
      if (written && tooLarge) co_await drainUnreadBody(*c);
      if (!written || !keepAlive) break;
    }
  } catch (const std::exception&) {
    // Nothing escapes a connection; it is closed below.
  }
  c->deadline.disarm();
  c->close();
  connections.erase(c);
  if (auto counted = perAddress.find(c->remoteIP); counted != perAddress.end() && --counted->second == 0) {
    perAddress.erase(counted);
  }
}

namespace {

// Lets go of a task's hold on the server before counting the task out, so that the
// server's TLS context is never freed on the io thread after `close` returned.
void countOutAfterRelease(std::shared_ptr<HttpsServer::Impl>& impl) {
  const auto fence = impl->fence;
  impl = nullptr;
  fence->leave();
}

}  // namespace

Result<std::unique_ptr<HttpsServer>> HttpsServer::listen(const std::string& bindIP, std::uint16_t port,
                                                         const TlsCertificate& certificate, ServerLimits limits,
                                                         Handler handler, std::function<void()> onEnded) {
  auto impl = std::make_shared<Impl>(limits, std::move(handler), std::move(onEnded));
  if (auto status = configureTls(impl->tls, certificate); !status) return fail(status.error());
  ErrorCode ec;
  auto address = asio::ip::make_address_v4(bindIP, ec);
  if (ec) return fail(socketError(ec).wrap("listen tcp " + bindIP));
  tcp::endpoint endpoint(address, port);
  const auto listenError = [&] {
    return fail(socketError(ec).wrap("listen tcp " + endpoint.address().to_string() + ":" + std::to_string(port)));
  };
  if (impl->acceptor.open(endpoint.protocol(), ec); ec) return listenError();
#ifndef _WIN32
  // A fixed port must be reusable at once after a restart; Windows allows that by default
  // and its SO_REUSEADDR would let another program steal the port.
  if (impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) return listenError();
#endif
  if (impl->acceptor.bind(endpoint, ec); ec) return listenError();
  if (impl->acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) return listenError();
  auto local = impl->acceptor.local_endpoint(ec);
  if (ec) return listenError();
  impl->local = local.address().to_string() + ":" + std::to_string(local.port());
  return std::unique_ptr<HttpsServer>(new HttpsServer(std::move(impl)));
}

Result<std::unique_ptr<HttpsServer>> HttpsServer::start(const std::string& bindIP, std::uint16_t port,
                                                        const TlsCertificate& certificate, ServerLimits limits,
                                                        Handler handler, std::function<void()> onEnded) {
  auto server = listen(bindIP, port, certificate, limits, std::move(handler), std::move(onEnded));
  if (server) (*server)->serve();
  return server;
}

std::string HttpsServer::localAddress() const { return impl_->local; }

void HttpsServer::serve() {
  if (impl_->served.exchange(true) || impl_->closeRequested) return;
  // Counted from here, so that a `close` right after waits for the loop too.
  impl_->fence->enter();
  runtime::post([impl = impl_]() mutable {
    if (!impl->closing) {
      asio::co_spawn(runtime::io(), impl->acceptLoop(impl), asio::detached);
      return;
    }
    countOutAfterRelease(impl);
  });
}

void HttpsServer::close() {
  if (!impl_->closeRequested.exchange(true)) {
    {
      std::lock_guard lock(impl_->fence->mu);
      impl_->fence->refusing = true;
    }
    impl_->fence->enter();
    runtime::post([impl = impl_]() mutable {
      if (!impl->closing) impl->closeAll();
      countOutAfterRelease(impl);
    });
  }
  if (runtime::onIoThread()) return;
  auto& fence = *impl_->fence;
  const int own = callingFrom == &fence ? 1 : 0;
  std::unique_lock lock(fence.mu);
  fence.cv.wait(lock, [&] { return fence.shut && fence.running == 0 && fence.calls == own; });
}

HttpsServer::~HttpsServer() { close(); }

}  // namespace kolibrant
