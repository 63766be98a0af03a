#include "session/frame_history.h"

#include <algorithm>
#include <cstring>

#include "base/jpeg.h"
#include "base/text.h"

namespace kolibrant {
namespace {

// Whether two captures hold the same picture, pixel for pixel.
bool samePicture(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.order == b.order &&
         std::memcmp(a.pixels.data(), b.pixels.data(), a.stride() * a.height) == 0;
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

Result<ServerResponse> FrameHistory::answer(Image capture, const FrameWish& wish) {
  std::string baseTag;
  auto base = wish.ifNoneMatch.empty() ? nullptr : find(wish.ifNoneMatch, baseTag);
  if (base && samePicture(*base, capture)) return notModified(baseTag);
  auto jpeg = encodeJpeg(capture, frameQuality);
  if (!jpeg) return fail(jpeg.error());
  ServerResponse response;
  response.contentType = "image/jpeg";
  response.jpeg = std::move(*jpeg);
  response.etag = keep(std::make_shared<const Image>(std::move(capture)));
  return response;
}

}  // namespace kolibrant
