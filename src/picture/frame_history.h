#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/image.h"
#include "net/https_server.h"
#include "picture/frame_tiles.h"

namespace kolibrant {

// What the helper asked for with its frame request.
struct FrameWish {
  std::string_view ifNoneMatch;  // the raw header: the tags of frames the helper holds
  bool tilesAccepted = false;    // its Accept names the tile answer
  int lighter = 0;               // 0..maxLighter, from its Prefer header (frame_tiles.h)
  bool knownTables = false;      // its Prefer header takes tiles without their tables
  bool moves = false;            // its Prefer header takes moved areas (with knownTables)
  bool fewColours = false;       // its Prefer header takes tiles without loss (with moves)
  int shown = 1;                 // 1..maxShown, from its Prefer header (shown_scale.h)
};
// The wish of a GET /frame, from its If-None-Match, Accept and Prefer headers.
FrameWish wishOf(const ServerRequest& request);

// The frames a host last sent its helper (at most two, in memory only), so that the next
// answer can be relative to the frame the helper names: nothing (304) when the screen is
// unchanged, the changed tiles when the helper accepts them and they are less than half
// of the screen, else a whole JPEG. The host never assumes a
// frame arrived; a helper that lost a reply names an older tag and is answered from it,
// or gets a full frame when that one is gone. One answer at a time (the host's frame slot
// sees to it); `end` may come from any thread.
//
// A helper that accepts tiles and asks for a lighter picture gets one no lighter than it
// asked. The blocks it holds blurred belong to the kept frame they were sent with; when
// the screen is still or changes only a little, it gets them again sharp, a bounded piece
// an answer, before the next "not modified". A helper that names an older tag is answered from that frame's
// blocks, so a lost answer never leaves a blurred area behind for good.
//
// A helper that accepts tiles and shows the picture at half size or smaller (shown_scale.h)
// gets half width and height as its plain look, and the lighter steps only from the first
// half size step on: nothing it gets is sharper than it shows, and what it gets at half
// size is not blurred to it. Once it shows larger again, it gets a whole frame.
class FrameHistory {
 public:
  struct Answer {
    ServerResponse response;
    int lighter = 0;  // the step the answer took
    int shown = 1;    // 2 when the helper's plain look was half size
  };
  // The answer to a frame request for `capture`, whose pixels are taken over. Within
  // `own` (this program's own windows, own_layer.h) the capture is laid over with the
  // frame the helper holds, so they never count as a change; a helper that holds no frame
  // of this size gets them as captured.
  Result<Answer> answer(Image capture, const FrameWish& wish, std::span<const PixelRect> own = {});
  // The kept frame that an answer tagged `tag`: the screen as the helper holds it, apart
  // from what it holds blurred; none when it is no longer kept.
  std::shared_ptr<const Image> kept(std::string_view tag) const;
  // Frees the kept frames; later answers keep nothing.
  void end();
  // Drops the kept frames, so that no tag the helper holds matches and the next answer is
  // a whole frame (another monitor's picture must not be laid over this one's).
  void forget();

 private:
  struct Kept {
    std::string tag;
    std::shared_ptr<const Image> image;  // the screen as captured
    BlockSet blurred;                    // the cells the helper holds lighter than that
    bool halved = false;                 // whether it holds cells at half size as its plain look
  };
  std::optional<Kept> find(std::string_view ifNoneMatch) const;
  std::string keep(std::shared_ptr<const Image> image, BlockSet blurred, bool halved);

  mutable std::mutex mu_;
  std::vector<Kept> kept_;  // guarded, oldest first
  std::uint64_t sent_ = 0;  // guarded
  bool ended_ = false;      // guarded
};

}  // namespace kolibrant
