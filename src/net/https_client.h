#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/context.h"
#include "base/error.h"

namespace kolibrant {

struct ClientLimits {
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds handshakeTimeout{5000};
  std::chrono::milliseconds idleTimeout{12000};
  std::chrono::milliseconds requestTimeout{46000};
  std::size_t maxConnections = 3;
};

struct ClientResponse {
  int status = 0;
  std::string contentType;
  std::string cacheControl;
  std::string etag;
  // Every header field of the answer as received, in order.
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
  // A 2xx body longer than the caller's limit: `body` holds its first bytes up to the
  // limit (none when its length was not declared), the rest was not read and the
  // connection was closed.
  bool bodyTooLarge = false;

  // The value of the first header field called `name` (any letter case); empty when none.
  [[nodiscard]] std::string_view header(std::string_view name) const;
  // Whether the answer has a header field called `name`, even an empty one.
  [[nodiscard]] bool has(std::string_view name) const;
};

inline constexpr std::size_t refusalBodyLimit = 320;

// A request header beyond the ones every request carries.
struct HeaderField {
  std::string_view name;
  std::string_view value;
};

// An HTTPS client for one peer that trusts exactly one certificate: on every new
// connection, before the first request, the peer must present a single certificate
// whose SHA-256 is `fingerprint`. TLS 1.3 only; redirects are returned, never followed.
// Safe for concurrent use; at most `maxConnections` connections exist at once and
// further requests wait for one to free up.
class PinnedClient {
 public:
  PinnedClient(std::string address, ByteView fingerprint, ClientLimits limits = {});
  ~PinnedClient();
  PinnedClient(const PinnedClient&) = delete;
  PinnedClient& operator=(const PinnedClient&) = delete;

  // "https://" and the address.
  [[nodiscard]] const std::string& origin() const { return origin_; }

  // Sends one request and blocks until its answer, a failure, or `ctx` ends. A 2xx body
  // is read through `bodyLimit`; any other status reads at most 320 bytes of its body.
  // Transport failures name the method and the full URL, and keep their cause's kind.
  Result<ClientResponse> send(const Context& ctx, std::string_view method, std::string_view path,
                              std::string_view authorization, std::string body, std::size_t bodyLimit,
                              std::span<const HeaderField> headers = {});

  // Closes the connections that are not in use.
  void closeIdle();

  struct Impl;

 private:
  std::string origin_;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kolibrant
