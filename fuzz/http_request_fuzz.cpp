// The session host's request path in memory: request bytes as a helper's TLS stream
// would bring them (in pieces of the input's choosing, several requests on one
// connection), Beast's parser with the server's limits and refusals, the host's handler,
// and the response as it goes out. Sockets and TLS play no part; the host's own
// listener stays idle. "SECRET" and "TOKEN" in the input stand for the invite secret
// and the session token, so that the fuzzer reaches what lies behind the checks.
// The reading rules here are a copy of the server's; tls_request drives the server itself.
// This one runs some thirty times as many inputs a second, so it goes deeper into the
// parser and the handler in the same time; its inputs can seed tls_request, where a
// first byte up to 0x3f means the same.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include <boost/beast/http.hpp>

#include "fuzz_input.h"
#include "joined_host.h"

using namespace kolibrant;
namespace http = boost::beast::http;

namespace {

std::string serialize(ServerResponse& response, bool keepAlive) {
  http::response<http::string_body> message{static_cast<http::status>(response.status), 11};
  message.set(http::field::cache_control, "no-store");
  if (!response.contentType.empty()) message.set(http::field::content_type, response.contentType);
  if (!response.etag.empty()) message.set(http::field::etag, response.etag);
  message.body() = response.jpeg.size() > 0 ? std::string(reinterpret_cast<const char*>(response.jpeg.data()),
                                                           response.jpeg.size())
                                             : response.body;
  if (response.status != 204 && response.status != 304) message.prepare_payload();
  message.keep_alive(keepAlive);
  std::ostringstream out;
  out << message;
  return out.str();
}

// One connection's bytes: what the peer has yet to send and what arrived but was not
// parsed yet, as the server's buffer holds it between requests.
struct Stream {
  std::string_view unsent;
  std::size_t piece;
  std::string buffer;

  // Reads into the parser until it has the header (or the whole message); false on a
  // parse error or when the peer has nothing more to send.
  bool read(http::request_parser<http::string_body>& parser, bool headerOnly) {
    boost::beast::error_code ec;
    while (!(headerOnly ? parser.is_header_done() : parser.is_done())) {
      if (buffer.empty() || ec == http::error::need_more) {
        if (unsent.empty()) return false;
        std::size_t take = std::min(piece, unsent.size());
        buffer.append(unsent.substr(0, take));
        unsent.remove_prefix(take);
      }
      ec = {};
      std::size_t used = parser.put(boost::asio::buffer(buffer), ec);
      buffer.erase(0, used);
      if (ec && ec != http::error::need_more) return false;
    }
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the size of the pieces, from a byte at a time upwards.
  std::size_t piece = 1 + data[0] % 64;
  HostTimings timings;
  timings.approvalWait = std::chrono::seconds(1);
  fuzz::JoinedHost& s = fuzz::joinedHost(timings);
  const std::string input = fuzz::withCredentials(fuzz::text(data + 1, size - 1), s.h->invite().Secret, s.token);
  Stream stream{input, piece, {}};

  const ServerLimits limits = HostTimings{}.server;
  for (int requests = 0; requests < 8; ++requests) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.headerLimit));
    parser.body_limit(boost::none);
    if (!stream.read(parser, true)) return 0;
    if (parser.chunked()) {
      auto refusal = ServerResponse::text(411, "Length Required");
      (void)serialize(refusal, false);
      return 0;
    }
    ServerRequest request;
    request.remoteIP = "127.0.0.1";
    auto length = parser.content_length();
    if (length && *length > limits.bodyLimit) {
      request.bodyTooLarge = true;
    } else {
      parser.body_limit(limits.bodyLimit);
      if (!stream.read(parser, false)) return 0;
    }
    auto& header = parser.get();
    request.method = std::string(header.method_string());
    std::string_view target = header.target();
    request.path = std::string(target.substr(0, target.find('?')));
    request.authorization = std::string(header[http::field::authorization]);
    request.ifNoneMatch = std::string(header[http::field::if_none_match]);
    request.accept = std::string(header[http::field::accept]);
    if (!request.bodyTooLarge) request.body = std::move(parser.get().body());
    request.ctx = Context::background().withCancel();
    bool keepAlive = header.keep_alive() && !request.bodyTooLarge;
    ServerResponse response = s.h->handle(request);
    std::string out = serialize(response, keepAlive);
    if (out.find("Cache-Control: no-store\r\n") == std::string::npos) fuzz::broken();
    if (!keepAlive) break;
  }
  return 0;
}
