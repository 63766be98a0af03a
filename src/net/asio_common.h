#pragma once

// The Boost names shared by the server and the client; only their .cpp files include this.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffered_read_stream.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <memory>

#include "base/error.h"

namespace kolibrant::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;
using SslStream = ssl::stream<tcp::socket>;
// A socket read through a large buffer, so that one receive serves many TLS records
// instead of one system call (and often one wake-up) per 16 KB record.
class BufferedSocket : public asio::buffered_read_stream<tcp::socket> {
 public:
  explicit BufferedSocket(asio::io_context& io) : buffered_read_stream(io, 256 * 1024) {}
};
using BufferedSslStream = ssl::stream<BufferedSocket>;
inline constexpr auto useTuple = asio::as_tuple(asio::use_awaitable);

// A socket failure as an error that `friendly` recognises.
inline Error socketError(const ErrorCode& ec) { return Error(ec.message(), ErrorKind::socket); }

// A timer that closes a socket when the current phase of a connection runs out of time.
// Re-arming starts a new phase; an old expiry that was already queued is ignored, and so is
// one that comes after the deadline itself is gone: the socket value it would close may
// belong to another connection by then (Windows hands closed values out again at once).
// Used on the runtime's io thread only.
class PhaseDeadline {
 public:
  PhaseDeadline(asio::any_io_executor executor, tcp::socket::lowest_layer_type& socket)
      : state_(std::make_shared<State>(executor, socket)) {}
  PhaseDeadline(const PhaseDeadline&) = delete;
  PhaseDeadline& operator=(const PhaseDeadline&) = delete;

  template <class Duration>
  void arm(Duration duration) {
    armAt(std::chrono::steady_clock::now() + duration);
  }
  void armAt(std::chrono::steady_clock::time_point when) {
    const unsigned generation = ++state_->generation;
    state_->expired = false;
    state_->timer.expires_at(when);
    state_->timer.async_wait([weak = std::weak_ptr<State>(state_), generation](const ErrorCode& ec) {
      auto state = weak.lock();
      if (ec || !state || generation != state->generation) return;
      state->expired = true;
      ErrorCode ignored;
      state->socket.close(ignored);
    });
  }
  void disarm() {
    ++state_->generation;
    state_->timer.cancel();
  }
  [[nodiscard]] bool expired() const { return state_->expired; }

 private:
  // Owned by this deadline alone; a queued expiry reaches it only while it exists.
  struct State {
    State(asio::any_io_executor executor, tcp::socket::lowest_layer_type& socket) : timer(executor), socket(socket) {}
    asio::steady_timer timer;
    tcp::socket::lowest_layer_type& socket;
    unsigned generation = 0;
    bool expired = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kolibrant::net
