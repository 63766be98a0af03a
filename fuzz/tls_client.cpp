/*
 * Runs the client end of a TLS connection by trying an SSL call, polling the socket when the call
 * cannot go on, and trying again until a deadline. Connecting, writing and shutting down go
 * through drive, which leaves the sleeping to wait. Incoming plaintext passes through
 * readAvailable, which appends it to received_ and sets ended_, the flag the other methods check
 * before they write or wait. Until open has created ssl_, sending, reading and finishing just
 * return false.
 */
#include "tls_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/address.h"

namespace kolibrant::fuzz {
namespace {

// One context for every connection of the run; it lives as long as the process.
SSL_CTX* clientContext() {
  // Built once, on first use; if creation fails the null stays for the whole run and every open
  // returns false.
  static SSL_CTX* context = [] {
    SSL_CTX* made = SSL_CTX_new(TLS_client_method());
    if (made) {
      SSL_CTX_set_min_proto_version(made, TLS1_3_VERSION);
      SSL_CTX_set_verify(made, SSL_VERIFY_NONE, nullptr);
    }
    return made;
  }();
  return context;
}

}  // namespace

TlsClient::TlsClient() = default;

TlsClient::~TlsClient() { reset(); }

void TlsClient::reset() {
  // The SSL object goes before the descriptor it uses; SSL_set_fd does not hand over ownership, so
  // the socket is closed here.
  ssl_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  received_.clear();
  ended_ = false;
}

bool TlsClient::open(const std::string& address, Clock::time_point by) {
  reset();
  auto target = parseAddressPort(address);
  if (!target || !clientContext()) return false;
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  // Each piece goes out at once, as a record of its own, whatever came before it.
  int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(target->port);
  std::memcpy(&to.sin_addr, target->ip.octets.data(), 4);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    if (errno != EINPROGRESS || !wait(POLLOUT, by)) return false;
    // Writability only says that the connection attempt is over; SO_ERROR tells whether it
    // succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
  }
  ssl_.reset(SSL_new(clientContext()));
  if (!ssl_ || SSL_set_fd(ssl_.get(), fd_) != 1) return false;
  SSL_set_connect_state(ssl_.get());
  return drive([this] { return SSL_connect(ssl_.get()); }, by);
}

bool TlsClient::send(std::string_view bytes, Clock::time_point by) {
  if (!ssl_) return false;
  // Reading first notices a close that has already arrived, so nothing is written to an ended
  // connection.
  readAvailable();
  if (ended_) return false;
  return drive([&] { return SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size())); }, by);
}

bool TlsClient::readMore(Clock::time_point by) {
  if (!ssl_) return false;
  const std::size_t before = received_.size();
  for (readAvailable(); !ended_ && received_.size() == before; readAvailable()) {
    if (!wait(POLLIN, by)) return false;
  }
  return true;
}

bool TlsClient::finish(Clock::time_point by) {
  if (!ssl_) return false;
  readAvailable();
  if (!ended_) {
    // 0 from SSL_shutdown means that close_notify went out and the server's is yet to come.
    drive(
        [this] {
          int result = SSL_shutdown(ssl_.get());
          // Passing 0 on would make drive treat the half-done shutdown as a failure; 1 ends its
          // loop.
          return result == 0 ? 1 : result;
        },
        by);
    ::shutdown(fd_, SHUT_WR);
  }
  for (readAvailable(); !ended_; readAvailable()) {
    if (!wait(POLLIN, by)) return false;
  }
  return true;
}

void TlsClient::readAvailable() {
  char buffer[4096];
  // drive can call this in mid-handshake, when SSL_read would itself carry the handshake on;
  // nothing is read until it is complete.
  while (!ended_ && SSL_is_init_finished(ssl_.get())) {
    int n = SSL_read(ssl_.get(), buffer, sizeof buffer);
    if (n > 0) {
      received_.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    int error = SSL_get_error(ssl_.get(), n);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return;
    // close_notify, a bare end of stream or a reset: the server is done with us.
    ended_ = true;
  }
}

bool TlsClient::wait(short events, Clock::time_point by) {
  for (;;) {
    // Rounded up, so 0.3 ms left polls for 1 ms instead of counting as expired.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(by - Clock::now()).count();
    if (left <= 0) return false;
    pollfd watched{fd_, events, 0};
    int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

template <class Step>
bool TlsClient::drive(Step step, Clock::time_point by) {
  for (;;) {
    int result = step();
    if (result > 0) return true;
    int error = SSL_get_error(ssl_.get(), result);
    if (error == SSL_ERROR_WANT_READ) {
      if (!wait(POLLIN, by)) return false;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      // The server may be waiting for us to take its answers before it reads on.
      readAvailable();
      // After the end of the stream POLLIN would be ready at once every time and the loop would
      // spin.
      if (!wait(ended_ ? POLLOUT : POLLOUT | POLLIN, by)) return false;
    } else {
      return false;
    }
  }
}

}  // namespace kolibrant::fuzz
