#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

namespace kolibrant::testing {

// A deliberately misbehaving client: plain TCP or TLS with chosen versions, writing
// exactly the bytes a test gives it. Every wait is bounded, so a test never hangs.
class RawClient {
 public:
  // Connects to `address` ("a.b.c.d:port"), from the loopback address `from` when given.
  explicit RawClient(const std::string& address, const std::string& from = {});
  bool connected() const { return connected_; }
  // TLS handshake with the given highest version (TLS1_2_VERSION or TLS1_3_VERSION).
  bool handshake(int maxVersion, std::chrono::milliseconds timeout);
  bool write(const std::string& bytes, std::chrono::milliseconds timeout);
  // Reads until the peer closes or `timeout` passes. nullopt when the connection stayed open.
  std::optional<std::string> readUntilClosed(std::chrono::milliseconds timeout);

 private:
  bool run(std::chrono::milliseconds timeout);
  boost::asio::io_context io_;
  boost::asio::ssl::context tls_{boost::asio::ssl::context::tls_client};
  boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream_{io_, tls_};
  bool connected_ = false;
  bool secure_ = false;
};

}  // namespace kolibrant::testing
