#include "picture/frame_history.h"

#include <algorithm>
#include <cstring>

#include "base/jpeg.h"
#include "base/pixel_pool.h"
#include "base/text.h"
#include "picture/frame_tiles.h"
#include "picture/own_layer.h"
#include "picture/scroll_match.h"
#include "picture/shown_scale.h"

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

// A change under a sixteenth of the screen goes sharp whatever the helper asked: on a link
// of 2 Mbit/s a sixteenth of a busy screen takes some 150 ms at full quality.
long long smallChange(const Image& frame) { return static_cast<long long>(frame.width) * frame.height / 16; }

long long areaOf(const std::vector<PixelRect>& regions) {
  long long area = 0;
  for (const PixelRect& r : regions) area += static_cast<long long>(r.width) * r.height;
  return area;
}

// Sharp blocks go out again in strips, and an answer stops after the strip that brings its
// JPEG bytes to the budget: on a link of 2 Mbit/s an eighth of a second at most, so that
// input and the next change keep flowing while a large area is made sharp. A viewer that
// asks a lighter step says its link is slower: the lighter, the smaller the piece, down to
// strips of one block and a budget of 4 KB at the lightest step.
struct SharpPiece {
  int stripHeight;
  std::size_t budget;
};
SharpPiece sharpPiece(int asked) {
  return SharpPiece{asked >= 2 ? jpegBlock : 2 * jpegBlock, std::size_t{32 * 1024} >> std::clamp(asked, 0, maxLighter)};
}

std::vector<PixelRect> stripsOf(const std::vector<PixelRect>& regions, int height) {
  std::vector<PixelRect> strips;
  for (const PixelRect& r : regions) {
    for (int y = r.y; y < r.y + r.height && strips.size() < maxTiles; y += height) {
      strips.push_back(PixelRect{r.x, y, r.width, std::min(height, r.y + r.height - y)});
    }
  }
  return strips;
}

BlockSet allOf(const Image& frame) {
  BlockSet all(frame.width, frame.height);
  all.add(PixelRect{0, 0, frame.width, frame.height});
  return all;
}

// The look of a step's tiles, without their tables for a viewer that puts them back.
TileLook lookFor(int step, const FrameWish& wish) {
  TileLook look = lookOf(step);
  look.knownTables = wish.knownTables;
  look.fewColours = wish.fewColours;
  return look;
}

// The first step at half width and height (lookOf): the plain look of a helper that shows
// the picture at half size or smaller.
constexpr int halfSizeStep = 2;

// Below this much changed, a scroll is not worth looking for: typing, a caret, a clock.
constexpr long long scrollWorthFinding = 32 * 1024;

// A page that scrolled costs only what came into view: the move of what the helper holds,
// and tiles for the rest. None when the change is no scroll or the move saves too little.
std::optional<AreaMove> scrollIn(const Image& before, const Image& after,
                                 std::optional<std::vector<PixelRect>>& regions) {
  if (regions && areaOf(*regions) < scrollWorthFinding) return std::nullopt;
  const auto all = regions ? regions : changedRegions(before, after);
  if (!all) return std::nullopt;
  const auto move = findScroll(before, after, *all);
  if (!move) return std::nullopt;
  Image moved = before;
  applyMove(moved, *move);
  auto left = changedRegions(moved, after, areaOf(*all) / 2);
  if (!left || left->size() > maxTiles) return std::nullopt;
  regions = std::move(left);
  return move;
}

ServerResponse tileResponse(std::string body) {
  ServerResponse response;
  response.contentType = std::string(tilesMediaType);
  response.body = std::move(body);
  return response;
}

ServerResponse notModified(const std::string& tag) {
  ServerResponse response = ServerResponse::empty(304);
  response.etag = tag;
  return response;
}

}  // namespace

FrameWish wishOf(const ServerRequest& request) {
  const WireList preferences = parsePreferences(request.prefer);
  const bool knownTables = findToken(preferences, knownTablesPreference) != nullptr;
  const bool moves = knownTables && findToken(preferences, movesPreference) != nullptr;
  return FrameWish{request.ifNoneMatch, listsTiles(request.accept), lighterOf(preferences), knownTables, moves,
                   moves && findToken(preferences, fewColoursPreference) != nullptr, shownOf(preferences)};
}

std::optional<FrameHistory::Kept> FrameHistory::find(std::string_view ifNoneMatch) const {
  std::lock_guard lock(mu_);
  for (const Kept& kept : kept_) {
    if (namesTag(ifNoneMatch, kept.tag)) return kept;
  }
  return std::nullopt;
}

std::string FrameHistory::keep(std::shared_ptr<const Image> image, BlockSet blurred, bool halved) {
  std::lock_guard lock(mu_);
  // A tag names one frame of this session; the count of frames sent makes it unique.
  std::string tag = "\"f" + std::to_string(++sent_) + "\"";
  if (ended_) return tag;
  if (kept_.size() == 2) kept_.erase(kept_.begin());
  kept_.push_back(Kept{tag, std::move(image), std::move(blurred), halved});
  return tag;
}

std::shared_ptr<const Image> FrameHistory::kept(std::string_view tag) const {
  std::lock_guard lock(mu_);
  for (const Kept& kept : kept_) {
    if (kept.tag == tag) return kept.image;
  }
  return nullptr;
}

void FrameHistory::end() {
  {
    std::vector<Kept> freed;
    std::lock_guard lock(mu_);
    ended_ = true;
    freed.swap(kept_);
  }
  // No frames follow for this session: the memory kept for the next ones goes back.
  PixelPool::shared().release();
}

void FrameHistory::forget() {
  std::vector<Kept> freed;
  std::lock_guard lock(mu_);
  freed.swap(kept_);
}

Result<FrameHistory::Answer> FrameHistory::answer(Image capture, const FrameWish& wish,
                                                  std::span<const PixelRect> own) {
  // Blocks sent lighter are made sharp again with tiles; a helper without them gets the
  // plain picture.
  const int lighter = wish.tilesAccepted ? std::clamp(wish.lighter, 0, maxLighter) : 0;
  // The lighter the step asked, the slower the link: its sharp pieces are smaller.
  const SharpPiece piece = sharpPiece(lighter);
  // A helper that shows the picture at half size gets no sharper step than that.
  const bool half = wish.tilesAccepted && wish.shown >= 2;
  const int sharpest = half ? halfSizeStep : 0;
  const int asked = std::max(lighter, sharpest);
  auto base = wish.ifNoneMatch.empty() ? std::nullopt : find(wish.ifNoneMatch);
  // What it holds at half size would be blurred at the size it shows now.
  if (base && base->halved && !half) base.reset();
  Answer out;
  out.shown = half ? 2 : 1;
  ServerResponse& response = out.response;
  BlockSet blurred;
  bool halved = false;
  std::shared_ptr<const Image> kept;
  // A resolution change, or a helper holding no kept frame, gets a whole one.
  if (base && sameShape(*base->image, capture)) {
    halved = base->halved;
    keepHeld(*base->image, capture, own);
    // Without tiles any change means a whole frame: the first changed block decides.
    auto regions = changedRegions(*base->image, capture, wish.tilesAccepted ? tilesAreaLimit(capture) : 0);
    const auto move = wish.tilesAccepted && wish.moves ? scrollIn(*base->image, capture, regions) : std::nullopt;
    if (regions && regions->empty() && !move) {
      if (base->blurred.empty()) {
        out.response = notModified(base->tag);
        return out;
      }
      // A still screen: a piece of what the helper holds blurred goes again, sharp.
      const auto strips = stripsOf(base->blurred.regions(), piece.stripHeight);
      auto tiles = encodeTilesWithin(capture, strips, lookFor(sharpest, wish), piece.budget);
      if (!tiles) return fail(tiles.error());
      halved = halved || half;
      blurred = std::move(base->blurred);
      for (std::size_t i = 0; i < tiles->count; ++i) blurred.remove(strips[i]);
      response = tileResponse(std::move(tiles->body));
      out.lighter = sharpest;
      kept = base->image;  // the same pixels; it saves a frame's memory
    } else if (wish.tilesAccepted && ((regions && regions->size() <= maxTiles) || asked > 0)) {
      // Past the tiles' limit a lighter answer is one tile over the whole frame.
      const std::vector<PixelRect> whole = {PixelRect{0, 0, capture.width, capture.height}};
      const std::vector<PixelRect>& sent = regions && regions->size() <= maxTiles ? *regions : whole;
      // A small change costs little sharp, and a lighter one would cost again later.
      const int step = areaOf(sent) < smallChange(capture) ? sharpest : asked;
      halved = halved || half;
      blurred = std::move(base->blurred);
      if (move) blurred.follow(*move);
      for (const PixelRect& r : sent) step > sharpest ? blurred.add(r) : blurred.remove(r);
      // A sharp change takes a piece of what is still blurred along, within the budget of a
      // still answer: a clock or a caret that ticks on every answer would otherwise keep
      // the rest of the picture blurred for as long as it ticks.
      std::vector<PixelRect> carried = sent;
      if (step == sharpest && !blurred.empty()) {
        const auto strips = stripsOf(blurred.regions(), piece.stripHeight);
        const std::size_t room = std::min(maxTiles - std::min(maxTiles, carried.size()), strips.size());
        carried.insert(carried.end(), strips.begin(), strips.begin() + static_cast<std::ptrdiff_t>(room));
      }
      auto tiles = encodeTilesWithin(capture, carried, lookFor(step, wish), piece.budget, sent.size(), move);
      if (!tiles) return fail(tiles.error());
      for (std::size_t i = sent.size(); i < tiles->count; ++i) blurred.remove(carried[i]);
      response = tileResponse(std::move(tiles->body));
      out.lighter = step;
    }
  }
  if (response.body.empty()) {
    // A whole JPEG keeps the helper's picture size: it can only be lighter in quality, by
    // the first step, whichever was asked.
    out.lighter = std::min(lighter, 1);
    halved = false;
    auto jpeg = encodeJpeg(capture, lookOf(out.lighter).quality);
    if (!jpeg) return fail(jpeg.error());
    response.contentType = "image/jpeg";
    response.jpeg = std::move(*jpeg);
    blurred = out.lighter > 0 ? allOf(capture) : BlockSet(capture.width, capture.height);
  }
  if (!kept) kept = std::make_shared<const Image>(std::move(capture));
  response.etag = keep(std::move(kept), std::move(blurred), halved);
  return out;
}

}  // namespace kolibrant
