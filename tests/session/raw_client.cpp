/*
 * Turns Asio's asynchronous operations into blocking calls with a time limit: each call starts its
 * operation, then run() drives the io_context on the caller's thread. Completion handlers write to
 * the caller's locals by reference, so run() must not return while one is pending. A successful
 * handshake switches later reads and writes from the bare socket to the TLS stream.
 */
#include "raw_client.h"

#include "net/address.h"

namespace kolibrant::testing {

namespace asio = boost::asio;
using boost::system::error_code;

RawClient::RawClient(const std::string& address, const std::string& from) {
  auto parsed = parseAddressPort(address);
  error_code ec;
  auto& socket = stream_.next_layer();
  if (!from.empty()) {
    socket.open(asio::ip::tcp::v4(), ec);
    // Binding before connecting fixes the source address the host sees; port 0 lets the system
    // pick a free one.
    if (!ec) socket.bind({asio::ip::make_address_v4(from), 0}, ec);
  }
  if (!ec) socket.connect({asio::ip::address_v4(parsed->ip.octets), parsed->port}, ec);
  connected_ = !ec;
}

bool RawClient::run(std::chrono::milliseconds timeout) {
  // An io_context that has run out of work stays stopped, and without the restart a second call
  // would return at once.
  io_.restart();
  io_.run_for(timeout);
  if (!io_.stopped()) {
    // Still waiting: give up the operation so nothing outlives the call.
    error_code ignored;
    stream_.next_layer().cancel(ignored);
    io_.restart();
    io_.run();
    return false;
  }
  return true;
}

bool RawClient::handshake(int maxVersion, std::chrono::milliseconds timeout) {
  SSL_CTX_set_max_proto_version(tls_.native_handle(), maxVersion);
  // The stream was created with the client, and its SSL object copied the context's settings then,
  // so the limit has to be set on it directly as well.
  SSL_set_max_proto_version(stream_.native_handle(), maxVersion);
  bool ok = false;
  stream_.async_handshake(asio::ssl::stream_base::client, [&](const error_code& ec) { ok = !ec; });
  run(timeout);
  secure_ = ok;
  return ok;
}

bool RawClient::write(const std::string& bytes, std::chrono::milliseconds timeout) {
  bool ok = false;
  auto done = [&](const error_code& ec, std::size_t) { ok = !ec; };
  if (secure_) {
    asio::async_write(stream_, asio::buffer(bytes), done);
  } else {
    asio::async_write(stream_.next_layer(), asio::buffer(bytes), done);
  }
  run(timeout);
  return ok;
}

std::optional<std::string> RawClient::readUntilClosed(std::chrono::milliseconds timeout) {
  std::string received;
  bool closed = false;
  char buffer[4096];
  std::function<void()> next = [&] {
    auto handler = [&](const error_code& ec, std::size_t n) {
      received.append(buffer, n);
      if (ec) {
        closed = true;
        return;
      }
      next();
    };
    if (secure_) {
      stream_.async_read_some(asio::buffer(buffer), handler);
    } else {
      stream_.next_layer().async_read_some(asio::buffer(buffer), handler);
    }
  };
  next();
  run(timeout);
  if (!closed) return std::nullopt;
  return received;
}

}  // namespace kolibrant::testing
