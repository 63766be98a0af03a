#include "net/https_client.h"

#include <algorithm>
#include <deque>
#include <future>
#include <vector>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "base/crypto.h"
#include "base/text.h"
#include "net/address.h"
#include "net/asio_common.h"
#include "net/runtime_asio.h"

namespace kolibrant {

using namespace net;

namespace {

struct Connection {
  explicit Connection(ssl::context& tls)
      : stream(runtime::io(), tls), deadline(stream.get_executor(), stream.lowest_layer()) {}
  void close() {
    ErrorCode ignored;
    stream.lowest_layer().close(ignored);
  }
  BufferedSslStream stream;
  PhaseDeadline deadline;
  beast::flat_buffer buffer;
  std::chrono::steady_clock::time_point idleSince;
};

using SlotSignal = std::shared_ptr<asio::steady_timer>;

// One call of `send`, as seen from the io thread.
struct Operation {
  bool cancelled = false;
  std::shared_ptr<Connection> connection;
  SlotSignal waiting;  // while it waits for a free connection
  void cancel() {
    cancelled = true;
    if (connection) connection->close();
    if (waiting) waiting->cancel();
  }
};

// What went wrong on the way, before it is named with method and URL.
struct Failure {
  Error cause;
  // A reused connection died before any answer came, and sending again cannot run the
  // request twice: nothing of it went out, or it changes nothing (not a POST).
  bool retryable = false;
};

Error pinError(SSL* ssl, ByteView fingerprint) {
  STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
  if (chain == nullptr || sk_X509_num(chain) != 1) return Error("Onverwacht certificaat.");
  X509* leaf = sk_X509_value(chain, 0);
  int length = i2d_X509(leaf, nullptr);
  if (length <= 0) return Error("Onverwacht certificaat.");
  Bytes der(static_cast<std::size_t>(length));
  unsigned char* out = der.data();
  i2d_X509(leaf, &out);
  Sha256 digest = sha256(der);
  if (fingerprint.size() != digest.size() || !constantTimeEqual(ByteView(digest), fingerprint)) {
    return Error("De andere pc komt niet overeen met de sessiecode.");
  }
  return Error();
}

}  // namespace

struct PinnedClient::Impl : std::enable_shared_from_this<Impl> {
  Impl(std::string address, ByteView fingerprint, ClientLimits limits)
      : address(std::move(address)), fingerprint(fingerprint.begin(), fingerprint.end()), limits(limits) {
    SSL_CTX* ctx = tls.native_handle();
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) != 1) {
      setupError = Error(openSslErrorText("TLS-instellingen mislukt"));
    }
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    // The chain and the host name are not checked: the pin below replaces both.
    tls.set_verify_mode(ssl::verify_none);
  }

  std::string address;
  Bytes fingerprint;
  ClientLimits limits;
  ssl::context tls{ssl::context::tls_client};
  Error setupError;  // every request fails with it when the TLS settings could not be made
  // io thread only:
  std::vector<std::shared_ptr<Connection>> idle;
  std::size_t open = 0;
  // Requests waiting for a free connection, first come first served. Each has a signal
  // of its own, so a freed connection wakes exactly one of them.
  std::deque<SlotSignal> waiters;

  asio::awaitable<Result<std::shared_ptr<Connection>>> dial(Operation& op);
  asio::awaitable<Result<std::pair<std::shared_ptr<Connection>, bool>>> acquire(Operation& op);
  void release(std::shared_ptr<Connection> connection, bool reusable);
  asio::awaitable<std::expected<ClientResponse, Failure>> exchange(Connection& c, bool reused,
                                                                   http::request<http::string_body>& request,
                                                                   std::size_t bodyLimit, bool& reusable);
  void wakeOne();
  void wakeAll();
  asio::awaitable<Result<ClientResponse>> perform(std::shared_ptr<Operation> op, Context ctx,
                                                  http::request<http::string_body> request, std::size_t bodyLimit);
  void dropIdle();
};

asio::awaitable<Result<std::shared_ptr<Connection>>> PinnedClient::Impl::dial(Operation& op) {
  auto c = std::make_shared<Connection>(tls);
  op.connection = c;
  auto parsed = parseAddressPort(address);
  if (!parsed) co_return fail(Error("ongeldig adres " + address));
  tcp::endpoint endpoint(asio::ip::address_v4(parsed->ip.octets), parsed->port);
  c->deadline.arm(limits.connectTimeout);
  auto [connectError] = co_await c->stream.lowest_layer().async_connect(endpoint, useTuple);
  if (c->deadline.expired()) co_return fail(Error("time-out bij verbinden", ErrorKind::timeout));
  if (connectError) co_return fail(socketError(connectError).wrap("dial tcp " + address));
  ErrorCode ignored;
  c->stream.lowest_layer().set_option(tcp::no_delay(true), ignored);
  c->deadline.arm(limits.handshakeTimeout);
  auto [handshakeError] = co_await c->stream.async_handshake(ssl::stream_base::client, useTuple);
  if (c->deadline.expired()) co_return fail(Error("time-out bij TLS-handdruk", ErrorKind::timeout));
  if (handshakeError) {
    if (handshakeError.category() == asio::error::get_ssl_category()) co_return fail(Error("TLS-handdruk mislukt"));
    co_return fail(socketError(handshakeError));
  }
  c->deadline.disarm();
  if (Error pin = pinError(c->stream.native_handle(), fingerprint); !pin.message().empty()) {
    c->close();
    co_return fail(pin);
  }
  co_return c;
}

asio::awaitable<Result<std::pair<std::shared_ptr<Connection>, bool>>> PinnedClient::Impl::acquire(Operation& op) {
  for (;;) {
    if (op.cancelled) {
      wakeOne();  // a slot it was woken for goes to the next in line
      co_return fail(Error());
    }
    while (!idle.empty()) {
      auto c = std::move(idle.back());
      idle.pop_back();
      bool fresh = std::chrono::steady_clock::now() - c->idleSince < limits.idleTimeout;
      if (fresh && c->stream.lowest_layer().is_open()) {
        c->deadline.disarm();
        op.connection = c;
        co_return std::pair{c, true};
      }
      c->close();
      --open;
    }
    if (open < limits.maxConnections) {
      ++open;
      auto dialed = co_await dial(op);
      if (!dialed) {
        --open;
        wakeOne();
        co_return fail(dialed.error());
      }
      co_return std::pair{*dialed, false};
    }
    auto signal = std::make_shared<asio::steady_timer>(runtime::io(), asio::steady_timer::time_point::max());
    waiters.push_back(signal);
    op.waiting = signal;
    co_await signal->async_wait(useTuple);
    op.waiting.reset();
    std::erase(waiters, signal);
  }
}

void PinnedClient::Impl::wakeOne() {
  if (waiters.empty()) return;
  waiters.front()->cancel();
  waiters.pop_front();
}

void PinnedClient::Impl::wakeAll() {
  while (!waiters.empty()) wakeOne();
}

void PinnedClient::Impl::release(std::shared_ptr<Connection> c, bool reusable) {
  if (reusable && c->stream.lowest_layer().is_open()) {
    c->idleSince = std::chrono::steady_clock::now();
    c->deadline.arm(limits.idleTimeout);
    idle.push_back(std::move(c));
  } else {
    c->close();
    --open;
  }
  wakeOne();
}

void PinnedClient::Impl::dropIdle() {
  for (auto& c : idle) c->close();
  open -= idle.size();
  idle.clear();
  wakeAll();
}

namespace {

// A body of known length is read straight into its place: far fewer steps per TLS record
// than feeding a parser, which matters for frames of megabytes.
asio::awaitable<std::pair<Bytes, ErrorCode>> readDeclaredBody(Connection& c, std::size_t length) {
  Bytes body(length);
  std::size_t buffered = std::min(length, c.buffer.size());
  asio::buffer_copy(asio::buffer(body.data(), buffered), c.buffer.data());
  c.buffer.consume(buffered);
  ErrorCode ec;
  if (buffered < length) {
    std::size_t n;
    std::tie(ec, n) = co_await asio::async_read(c.stream, asio::buffer(body.data() + buffered, length - buffered),
                                                useTuple);
  }
  co_return std::pair{std::move(body), ec};
}

}  // namespace

asio::awaitable<std::expected<ClientResponse, Failure>> PinnedClient::Impl::exchange(
    Connection& c, bool reused, http::request<http::string_body>& request, std::size_t bodyLimit, bool& reusable) {
  reusable = false;
  auto [writeError, written] = co_await http::async_write(c.stream, request, useTuple);
  // A POST that went out may have run already (a pairing, an input event): only one of
  // which no byte was written may be sent again.
  const bool repeatable = request.method() != http::verb::post;
  if (writeError) co_return std::unexpected(Failure{socketError(writeError), reused && (written == 0 || repeatable)});

  http::response_parser<http::empty_body> head;
  head.body_limit(boost::none);
  head.header_limit(16 * 1024);
  auto [headError, headBytes] = co_await http::async_read_header(c.stream, c.buffer, head, useTuple);
  if (headError) {
    bool nothing = headBytes == 0 && (headError == http::error::end_of_stream || headError == asio::error::eof ||
                                      headError == asio::error::connection_reset ||
                                      headError == ssl::error::stream_truncated);
    if (headError.category() == http::make_error_code(http::error::bad_method).category() && !nothing) {
      // The library's own words ("partial message", "bad version") mean nothing to the
      // user; what counts is that the other pc's answer broke off or is no HTTP.
      co_return std::unexpected(Failure{Error("De andere pc gaf een onvolledig of onleesbaar antwoord.")});
    }
    co_return std::unexpected(Failure{socketError(headError), reused && nothing && repeatable});
  }
  ClientResponse response;
  response.status = head.get().result_int();
  response.contentType = std::string(head.get()[http::field::content_type]);
  response.cacheControl = std::string(head.get()[http::field::cache_control]);
  response.etag = std::string(head.get()[http::field::etag]);
  for (const auto& field : head.get()) response.headers.emplace_back(field.name_string(), field.value());
  if (response.status >= 200 && response.status <= 299) {
    if (auto declared = head.content_length()) {
      // At most the caller's limit is read: a longer declared body is no refusal by
      // itself, its first bytes may hold all the caller needs. Its rest stays unread, so
      // the connection cannot serve another request.
      auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(*declared, bodyLimit));
      auto [body, bodyError] = co_await readDeclaredBody(c, wanted);
      if (bodyError) co_return std::unexpected(Failure{socketError(bodyError)});
      response.body = std::move(body);
      response.bodyTooLarge = *declared > bodyLimit;
      reusable = !response.bodyTooLarge && head.keep_alive();
      co_return response;
    }
    http::response_parser<http::vector_body<std::uint8_t>> full(std::move(head));
    full.body_limit(bodyLimit);
    auto [bodyError, bodyBytes] = co_await http::async_read(c.stream, c.buffer, full, useTuple);
    if (bodyError == http::error::body_limit) {
      response.bodyTooLarge = true;
      co_return response;
    }
    if (bodyError) co_return std::unexpected(Failure{socketError(bodyError)});
    response.body = std::move(full.get().body());
    reusable = full.keep_alive();
    co_return response;
  }
  // A refusal: its first bytes are the peer's own words; the rest is not wanted.
  http::response_parser<http::buffer_body> refusal(std::move(head));
  std::array<std::uint8_t, refusalBodyLimit> text{};
  refusal.get().body().data = text.data();
  refusal.get().body().size = text.size();
  auto [refusalError, refusalBytes] = co_await http::async_read(c.stream, c.buffer, refusal, useTuple);
  if (refusalError && refusalError != http::error::need_buffer) {
    co_return std::unexpected(Failure{socketError(refusalError)});
  }
  std::size_t got = text.size() - refusal.get().body().size;
  response.body.assign(text.begin(), text.begin() + got);
  reusable = !refusalError && refusal.is_done() && refusal.keep_alive();
  co_return response;
}

asio::awaitable<Result<ClientResponse>> PinnedClient::Impl::perform(std::shared_ptr<Operation> op, Context ctx,
                                                                    http::request<http::string_body> request,
                                                                    std::size_t bodyLimit) {
  for (int attempt = 0;; ++attempt) {
    auto acquired = co_await acquire(*op);
    if (op->cancelled) {
      if (acquired) release(acquired->first, false);
      co_return fail(ctx.error());
    }
    if (!acquired) co_return fail(acquired.error());
    auto [connection, reused] = *acquired;
    bool reusable = false;
    auto result = co_await exchange(*connection, reused, request, bodyLimit, reusable);
    op->connection.reset();
    release(connection, reusable && !op->cancelled);
    if (op->cancelled) co_return fail(ctx.error());
    if (result) co_return std::move(*result);
    if (result.error().retryable && attempt == 0) continue;
    co_return fail(result.error().cause);
  }
}

PinnedClient::PinnedClient(std::string address, ByteView fingerprint, ClientLimits limits)
    : origin_("https://" + address), impl_(std::make_shared<Impl>(std::move(address), fingerprint, limits)) {}

PinnedClient::~PinnedClient() {
  // Waits until the connections are gone, so that no TLS object outlives its owner into
  // process exit (where the TLS library tears its own state down).
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  runtime::post([impl = impl_, done]() mutable {
    impl->dropIdle();
    impl.reset();
    done->set_value();
  });
  // The io thread cannot wait for itself; there the connections go right after.
  if (!runtime::onIoThread()) finished.wait();
}

void PinnedClient::closeIdle() {
  runtime::post([impl = impl_] { impl->dropIdle(); });
}

Result<ClientResponse> PinnedClient::send(const Context& callerCtx, std::string_view method, std::string_view path,
                                          std::string_view authorization, std::string body, std::size_t bodyLimit,
                                          std::span<const HeaderField> headers) {
  const std::string name = std::string(method) + " " + origin_ + std::string(path);
  if (!impl_->setupError.message().empty()) return fail(impl_->setupError.wrap(name));
  Context ctx = callerCtx.withTimeout(impl_->limits.requestTimeout);
  if (ctx.done()) return fail(ctx.error().wrap(name));

  http::request<http::string_body> request{http::string_to_verb(method), std::string(path), 11};
  request.set(http::field::host, impl_->address);
  request.set(http::field::authorization, authorization);
  for (const auto& field : headers) request.set(field.name, field.value);
  request.body() = std::move(body);
  request.prepare_payload();

  auto op = std::make_shared<Operation>();
  auto promise = std::make_shared<std::promise<Result<ClientResponse>>>();
  auto future = promise->get_future();
  asio::co_spawn(runtime::io(), impl_->perform(op, ctx, std::move(request), bodyLimit),
                 [promise](std::exception_ptr error, Result<ClientResponse> result) {
                   if (error) result = fail("interne fout in de verbinding");
                   promise->set_value(std::move(result));
                 });
  auto cancelOnDone = ctx.onDone([op, impl = impl_] {
    runtime::post([op, impl] { op->cancel(); });
  });
  auto result = future.get();
  if (!result) return fail(result.error().wrap(name));
  return result;
}

bool ClientResponse::has(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& field) { return equalFoldAscii(field.first, name); });
}

std::string_view ClientResponse::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (equalFoldAscii(field, name)) return value;
  }
  return {};
}

}  // namespace kolibrant
