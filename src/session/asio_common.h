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
// Re-arming starts a new phase; an old expiry that was already queued is ignored.
class PhaseDeadline {
 public:
  PhaseDeadline(asio::any_io_executor executor, tcp::socket::lowest_layer_type& socket) : timer_(executor), socket_(socket) {}

  template <class Duration>
  void arm(Duration duration) {
    armAt(std::chrono::steady_clock::now() + duration);
  }
  void armAt(std::chrono::steady_clock::time_point when) {
    ++generation_;
    expired_ = false;
    timer_.expires_at(when);
    timer_.async_wait([this, generation = generation_](const ErrorCode& ec) {
      if (ec || generation != generation_) return;
      expired_ = true;
      ErrorCode ignored;
      socket_.close(ignored);
    });
  }
  void disarm() {
    ++generation_;
    timer_.cancel();
  }
  [[nodiscard]] bool expired() const { return expired_; }

 private:
  asio::steady_timer timer_;
  tcp::socket::lowest_layer_type& socket_;
  unsigned generation_ = 0;
  bool expired_ = false;
};

}  // namespace kolibrant::net
