#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kolibrant {

// The reply to /pair and /connect.
struct pairReply {
  std::string Invite;  // the session code of the session host just started
  std::string Token;   // /pair: the helper's new access token; /connect: empty
  std::string ID;      // the device ID of the replying pc
  std::string Name;    // the replying pc's name
};

// The reply to /status.
struct statusReply {
  bool Busy = false;  // a permanent session is active
  std::string ID;
};

inline constexpr std::size_t pairBodyLimit = 1024;
inline constexpr std::size_t pairReplyLimit = 4096;
inline constexpr std::size_t statusReplyLimit = 1024;

// Compact JSON in field order, followed by one line feed.
std::string encodePairReply(const pairReply& reply);
std::string encodeStatusReply(const statusReply& reply);
// The helper's side of /pair: {"Name":...} without a line feed.
std::string encodePairRequest(std::string_view name);

// Each reads the first JSON value of at most `limit` bytes: member names in any letter
// case, unknown members ignored, a member of the wrong type is an error.
Result<pairReply> decodePairReply(std::string_view text, std::size_t limit);
Result<statusReply> decodeStatusReply(std::string_view text, std::size_t limit);
// The name a /pair body carries; the body must begin with a complete object within
// `limit` bytes, and "Name", when present, must be text.
Result<std::string> decodePairRequest(std::string_view text, std::size_t limit);

}  // namespace kolibrant
