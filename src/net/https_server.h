#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/jpeg.h"
#include "net/credentials.h"

namespace kolibrant {

struct ServerRequest {
  std::string method;
  std::string path;           // the target without its query string
  std::string authorization;  // the raw header value, empty when absent
  std::string ifNoneMatch;    // the raw header values, empty when absent
  std::string accept;
  std::string prefer;         // the raw Prefer header: what our viewer wishes of a frame
  std::string body;
  // The body passed the server's limit: `body` is empty, or with ServerLimits::bodyPrefix
  // holds its first bytes; the rest was not read.
  bool bodyTooLarge = false;
  std::string remoteIP;
  Context ctx;  // ends when the connection goes away or the server closes
};

struct ServerResponse {
  int status = 200;
  std::string contentType;  // no Content-Type header when empty
  std::string etag;         // no ETag header when empty
  // Further header fields, written as they stand; the handler keeps them free of CR and LF.
  std::vector<std::pair<std::string, std::string>> headers;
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
  // From the start of the handler to the last byte of the reply: it covers a handler
  // that waits for the user, and ends the request's context when it passes.
  std::chrono::milliseconds writeTimeout{50000};
  std::chrono::milliseconds idleTimeout{15000};
  std::size_t headerLimit = 8192;
  std::size_t bodyLimit = 64 * 1024;
  std::size_t maxConnections = 64;
  // Per remote IPv4 address, so that one machine holding slow or idle connections
  // leaves room for everybody else.
  std::size_t maxConnectionsPerAddress = 16;
  // When set, the most of a request's body that is read, by path, in place of
  // `bodyLimit`: the first bytes up to it are read and the rest never is (the request is
  // marked bodyTooLarge and its connection closes after the reply). 0 reads no body.
  std::function<std::size_t(std::string_view path)> bodyPrefix;
  // When set, runs on the io thread for every connection the listener takes, before its
  // limits are checked. Tests use it to make the accept loop fail: whatever it throws ends
  // serving as a listener failure does. The program leaves it empty.
  std::function<void()> onAccept;
};

// An HTTPS (TLS 1.3 only, HTTP/1.1) server: an acceptor and its connections on the
// process's network runtime. Handlers run on the runtime's blocking pool, so a handler
// that blocks (asking the user, encoding a frame) never stalls other connections. Every
// response carries "Cache-Control: no-store".
class HttpsServer {
 public:
  using Handler = std::function<ServerResponse(ServerRequest&)>;

  // Binds and listens on bindIP:port (0: the system picks); accepts nothing until
  // `serve`, so the owner can finish building itself first. `onEnded` runs once, on the
  // runtime's io thread, when serving ends by itself (a listener failure), never after
  // `close`. No handler call starts once `close` has begun: a call still queued on the
  // pool then, or when serving ends, is dropped unmade.
  static Result<std::unique_ptr<HttpsServer>> listen(const std::string& bindIP, std::uint16_t port,
                                                     const TlsCertificate& certificate, ServerLimits limits,
                                                     Handler handler, std::function<void()> onEnded);
  // `listen` and `serve` in one step.
  static Result<std::unique_ptr<HttpsServer>> start(const std::string& bindIP, std::uint16_t port,
                                                    const TlsCertificate& certificate, ServerLimits limits,
                                                    Handler handler, std::function<void()> onEnded);
  // Closes, see `close`.
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // The listener's address and port, "a.b.c.d:port".
  [[nodiscard]] std::string localAddress() const;
  // Starts accepting. Once only.
  void serve();
  // Closes the listener and every open connection; answers still to come are dropped.
  // Returns when the connections are gone, their TLS objects freed, and every handler call
  // that had started has returned (the requests' contexts end at once, so a handler that
  // honours its context returns soon). A handler may close its own server: it waits for
  // the others, not for itself. On the runtime's io thread close cannot wait and returns
  // at once, and all this follows right after. Safe from any thread, any number of times.
  void close();

  struct Impl;

 private:
  explicit HttpsServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace kolibrant
