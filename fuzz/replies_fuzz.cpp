// What one pc reads from the other's replies and requests: the join reply, the pair and
// connect replies (with the session code inside), the status reply, the /pair body and
// the frame answer's reported cost.
#include "base/utf.h"
#include "fuzz_input.h"
#include "net/credentials.h"
#include "picture/frame_timing.h"
#include "session/viewer.h"
#include "trust/names.h"
#include "trust/permanent_wire.h"

using namespace kolibrant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::text(data, size);
  (void)decodeJoinReply(input.substr(0, joinReplyLimit));
  if (auto cost = parseFrameTiming(input); cost && (cost->count() < 0 || *cost > maxFrameCost)) fuzz::broken();
  if (auto reply = decodePairReply(input.substr(0, pairReplyLimit), pairReplyLimit)) {
    (void)parseInvite(reply->Invite);
    (void)cleanName(reply->Name);
  }
  (void)decodeStatusReply(input.substr(0, statusReplyLimit), statusReplyLimit);
  if (auto name = decodePairRequest(input, pairBodyLimit)) {
    // A cleaned name is fit for display: well-formed, short, free of controls and of
    // characters that turn the question around it.
    std::string clean = cleanName(*name);
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < clean.size(); ++count) {
      auto [rune, length] = decodeRune(clean, pos);
      pos += length;
      bool hidden = rune < 32 || rune == 127 || (rune >= 0x202A && rune <= 0x202E) || (rune >= 0x2066 && rune <= 0x2069);
      if (hidden || (rune == replacementCharacter && length == 1)) fuzz::broken();
    }
    if (count == 0 || count > nameLimit) fuzz::broken();
  }
  return 0;
}
