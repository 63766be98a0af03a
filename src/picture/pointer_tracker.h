#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "picture/pointer_place.h"

namespace kolibrant {

// The host's side of the pointer apart from the picture: reads the pointer at each look
// and keeps the bodies of the last shapes it named, so that the viewer fetches each once.
// `look` runs on the request that holds the frame slot, `body` on any request.
class PointerTracker {
 public:
  // The shapes kept; a viewer that asks for an older one gets 404 and its next answer
  // names the shape again.
  static constexpr std::size_t kept = 16;

  // A program may change the image of a cursor it keeps: the shape of an unchanged cursor
  // is read again once `reread` has passed since it was last read.
  explicit PointerTracker(PointerSource source, std::chrono::milliseconds reread = std::chrono::seconds(1))
      : source_(std::move(source)), reread_(reread) {}

  // The pointer now, in the pixels of a picture whose top-left corner lies at
  // `originX`, `originY` of the virtual screen.
  PointerPlace look(int originX, int originY);
  // The body of a shape that a place given lately named.
  std::optional<std::string> body(std::string_view id) const;

 private:
  PointerSource source_;
  std::chrono::milliseconds reread_;
  mutable std::mutex mu_;
  std::uint64_t lastCursor_ = 0;  // guarded: the cursor whose shape is lastId_
  std::chrono::steady_clock::time_point lastRead_{};  // guarded: when its shape was read
  std::string lastId_;            // guarded: empty when its shape could not be read
  std::deque<std::pair<std::string, std::string>> bodies_;  // guarded: id, body; newest last
};

}  // namespace kolibrant
