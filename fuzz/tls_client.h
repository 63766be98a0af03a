#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <openssl/ssl.h>

#include "base/openssl_ptr.h"

namespace kolibrant::fuzz {

// The fuzzer's side of one connection to a server on loopback: TLS 1.3 over a
// non-blocking socket, with the certificate left unchecked. It writes exactly the bytes
// it is given, one TLS record per call, and keeps reading what the server sends so that
// neither side can wait on the other. Every wait ends at the deadline it is given.
class TlsClient {
 public:
  using Clock = std::chrono::steady_clock;

  TlsClient();
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  // Connects to "a.b.c.d:port" and completes the handshake; false when the server
  // refused, failed or did not answer by `by`. Any earlier connection is closed first.
  bool open(const std::string& address, Clock::time_point by);
  // Sends `bytes` as one record; false once the connection has ended.
  bool send(std::string_view bytes, Clock::time_point by);
  // Waits until more bytes arrive or the server closes; false when neither happened by `by`.
  bool readMore(Clock::time_point by);
  // Sends close_notify and ends the sending half, then reads until the server closes;
  // false when it had not closed by `by`.
  bool finish(Clock::time_point by);
  // Everything the server sent.
  [[nodiscard]] const std::string& received() const { return received_; }
  // Whether the connection has ended: the server closed it, or it failed.
  [[nodiscard]] bool ended() const { return ended_; }

 private:
  void reset();
  // Reads what has arrived without waiting; notes when the server has closed.
  void readAvailable();
  // Waits until the socket is ready for `events` (or has something to read); false at `by`.
  bool wait(short events, Clock::time_point by);
  // Retries one SSL call until it succeeds, reading meanwhile; false when it fails or
  // the deadline passes.
  template <class Step>
  bool drive(Step step, Clock::time_point by);

  int fd_ = -1;
  std::unique_ptr<SSL, OpenSslDeleter<SSL, SSL_free>> ssl_;
  std::string received_;
  bool ended_ = false;  // the server closed, or the connection failed
};

}  // namespace kolibrant::fuzz
