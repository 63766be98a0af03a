#include "session/frame_history.h"

#include <algorithm>
#include <cstring>

#include "base/jpeg.h"
#include "base/text.h"
#include "session/frame_tiles.h"

namespace kolibrant {
namespace {

bool sameShape(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.order == b.order;
}

// Tiles pay for a JPEG's tables each and for the blocks bridged between changes; past
// half of the screen a whole frame is about as small, and cheaper to make.
long long tilesAreaLimit(const Image& frame) { return static_cast<long long>(frame.width) * frame.height / 2; }

// Whether an Accept value lists the tile answer; media types compare without regard to
// case, and their parameters do not matter here.
bool listsTiles(std::string_view accept) {
  while (!accept.empty()) {
    auto comma = accept.find(',');
    std::string_view range = accept.substr(0, comma);
    if (equalFoldAscii(trimSpace(range.substr(0, range.find(';'))), tilesMediaType)) return true;
    if (comma == std::string_view::npos) break;
    accept.remove_prefix(comma + 1);
  }
  return false;
}

// The entity tags of an If-None-Match value: a list separated by commas; a weak tag
// ("W/" before it) names the same frame here.
bool namesTag(std::string_view ifNoneMatch, std::string_view tag) {
  while (!ifNoneMatch.empty()) {
    auto comma = ifNoneMatch.find(',');
    std::string_view one = trimSpace(ifNoneMatch.substr(0, comma));
    if (one.starts_with("W/")) one.remove_prefix(2);
    if (one == tag) return true;
    if (comma == std::string_view::npos) break;
    ifNoneMatch.remove_prefix(comma + 1);
  }
  return false;
}

ServerResponse notModified(const std::string& tag) {
  ServerResponse response = ServerResponse::empty(304);
  response.etag = tag;
  return response;
}

}  // namespace

FrameWish wishOf(const ServerRequest& request) { return FrameWish{request.ifNoneMatch, listsTiles(request.accept)}; }

std::shared_ptr<const Image> FrameHistory::find(std::string_view ifNoneMatch, std::string& tag) const {
  std::lock_guard lock(mu_);
  for (const Kept& kept : kept_) {
    if (namesTag(ifNoneMatch, kept.tag)) {
      tag = kept.tag;
      return kept.image;
    }
  }
  return nullptr;
}

std::string FrameHistory::keep(std::shared_ptr<const Image> image) {
  std::lock_guard lock(mu_);
  // A tag names one frame of this session; the count of frames sent makes it unique.
  std::string tag = "\"f" + std::to_string(++sent_) + "\"";
  if (ended_) return tag;
  if (kept_.size() == 2) kept_.erase(kept_.begin());
  kept_.push_back(Kept{tag, std::move(image)});
  return tag;
}

void FrameHistory::end() {
  std::vector<Kept> freed;
  std::lock_guard lock(mu_);
  ended_ = true;
  freed.swap(kept_);
}

void FrameHistory::forget() {
  std::vector<Kept> freed;
  std::lock_guard lock(mu_);
  freed.swap(kept_);
}

Result<ServerResponse> FrameHistory::answer(Image capture, const FrameWish& wish) {
  std::string baseTag;
  auto base = wish.ifNoneMatch.empty() ? nullptr : find(wish.ifNoneMatch, baseTag);
  ServerResponse response;
  // A resolution change, or a helper holding no kept frame, gets a whole one.
  if (base && sameShape(*base, capture)) {
    // Without tiles any change means a whole frame: the first changed block decides.
    auto regions = changedRegions(*base, capture, wish.tilesAccepted ? tilesAreaLimit(capture) : 0);
    if (regions && regions->empty()) return notModified(baseTag);
    if (wish.tilesAccepted && regions && regions->size() <= maxTiles) {
      auto tiles = encodeTiles(capture, *regions);
      if (!tiles) return fail(tiles.error());
      response.contentType = std::string(tilesMediaType);
      response.body = std::move(*tiles);
    }
  }
  if (response.body.empty()) {
    auto jpeg = encodeJpeg(capture, frameQuality);
    if (!jpeg) return fail(jpeg.error());
    response.contentType = "image/jpeg";
    response.jpeg = std::move(*jpeg);
  }
  response.etag = keep(std::make_shared<const Image>(std::move(capture)));
  return response;
}

}  // namespace kolibrant
