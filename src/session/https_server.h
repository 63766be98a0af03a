#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/jpeg.h"
#include "session/credentials.h"

namespace kolibrant {

struct ServerRequest {
  std::string method;
  std::string path;           // the target without its query string
  std::string authorization;  // the raw header value, empty when absent
  std::string body;
  bool bodyTooLarge = false;  // the body passed the server's limit and was not read
  std::string remoteIP;
  Context ctx;  // ends when the connection goes away or the server closes
};

struct ServerResponse {
  int status = 200;
  std::string contentType;  // no Content-Type header when empty
  std::string body;
  JpegBuffer jpeg;  // sent instead of `body` when not empty
  // Released once the response has gone out or was given up; its deleter is the place
  // for work that must follow the answer (see `afterSent`).
  std::shared_ptr<void> heldUntilSent;

  static ServerResponse text(int status, std::string_view message);
  static ServerResponse empty(int status);
};

// A holder whose release runs `action`, for ServerResponse::heldUntilSent.
inline std::shared_ptr<void> afterSent(std::function<void()> action) {
  return std::shared_ptr<void>(nullptr, [action = std::move(action)](void*) { action(); });
}

struct ServerLimits {
  std::chrono::milliseconds headerTimeout{4000};
  std::chrono::milliseconds requestTimeout{8000};
  std::chrono::milliseconds writeTimeout{50000};
  std::chrono::milliseconds idleTimeout{15000};
  std::size_t headerLimit = 8192;
  std::size_t bodyLimit = 64 * 1024;
  std::size_t maxConnections = 64;
  std::size_t workers = 4;
};

// An HTTPS (TLS 1.3 only, HTTP/1.1) server with one io thread of its own. Handlers
// run on worker threads, so a handler that blocks (asking the user, encoding a frame)
// never stalls other connections. Every response carries "Cache-Control: no-store".
class HttpsServer {
 public:
  using Handler = std::function<ServerResponse(ServerRequest&)>;

  // Listens on bindIP:port (0: the system picks) and starts serving at once.
  // `onEnded` runs once when serving ends, whether by `close` or by a listener failure.
  static Result<std::unique_ptr<HttpsServer>> start(const std::string& bindIP, std::uint16_t port,
                                                    const TlsCertificate& certificate, ServerLimits limits,
                                                    Handler handler, std::function<void()> onEnded);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // The listener's address and port, "a.b.c.d:port".
  [[nodiscard]] std::string localAddress() const;
  // Closes the listener and every open connection without waiting for requests in
  // progress. Returns at once; safe from any thread, any number of times.
  void close();

  struct Impl;

 private:
  explicit HttpsServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace kolibrant
