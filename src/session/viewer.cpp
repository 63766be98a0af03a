#include "session/viewer.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/jpeg.h"
#include "base/json.h"
#include "base/pixel_pool.h"
#include "base/text.h"
#include "net/wire_extensions.h"
#include "picture/capture.h"
#include "picture/frame_hold.h"
#include "picture/frame_tiles.h"
#include "picture/frame_timing.h"
#include "picture/pointer_tracker.h"
#include "picture/shown_scale.h"
#include "session/event.h"
#include "session/event_batch.h"

namespace kolibrant {

viewer::viewer(std::string address, ByteView fingerprint, std::string secret, ViewerTimings timings)
    : client_(std::move(address), fingerprint, timings.client),
      secret_(std::move(secret)),
      timings_(timings),
      gauge_(timings.wholeFrameBudget) {}

std::shared_ptr<viewer> pinnedViewer(const std::string& address, ByteView fingerprint, const std::string& secret,
                                     ViewerTimings timings) {
  return std::make_shared<viewer>(address, fingerprint, secret, timings);
}

namespace {

// A refusal's text is the peer's own words.
Error refusal(const ClientResponse& response) {
  std::string_view text(reinterpret_cast<const char*>(response.body.data()), response.body.size());
  return Error(std::string(trimSpace(text)));
}

// A tag is only ever sent back to the host that gave it; a short run of visible
// characters is all a host needs.
bool usableTag(std::string_view tag) {
  return !tag.empty() && tag.size() <= 128 &&
         std::all_of(tag.begin(), tag.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

const std::string frameAccept = "image/jpeg, " + std::string(tilesMediaType);

}  // namespace

Result<ClientResponse> viewer::request(const Context& ctx, std::string_view method, std::string_view path,
                                       std::string_view token, std::string body, std::size_t bodyLimit) {
  auto response = client_.send(ctx, method, path, "Bearer " + std::string(token), std::move(body), bodyLimit);
  if (!response) return response;
  if (response->status < 200 || response->status > 299) return fail(refusal(*response));
  return response;
}

Result<std::shared_ptr<viewer>> dial(const Context& ctx, const std::string& address, ByteView fingerprint,
                                     const std::string& secret, ViewerTimings timings) {
  auto v = pinnedViewer(address, fingerprint, secret, timings);
  const auto give_up = [&](Error error) {
    v->client_.closeIdle();
    return fail(std::move(error));
  };
  auto reply = v->request(ctx, "POST", "/join", secret, {}, joinReplyLimit);
  if (!reply) return give_up(reply.error());
  std::string_view body(reinterpret_cast<const char*>(reply->body.data()), reply->body.size());
  auto joined = decodeJoinReply(body);
  if (!joined) return give_up(joined.error());
  v->token_ = std::move(joined->Token);
  v->control_ = joined->Control;
  v->takeOffers(*reply);
  return v;
}

Result<joinResult> decodeJoinReply(std::string_view body) {
  auto json = parseFirstJson(body, joinReplyLimit);
  if (!json) return fail(json.error());
  joinResult result;
  if (auto s = readField(*json, "Token", result.Token); !s) return fail(s.error());
  if (auto s = readField(*json, "Control", result.Control); !s) return fail(s.error());
  auto decoded = urlBase64Decode(result.Token);
  if (!decoded || decoded->size() != 24) return fail("Ongeldig antwoord van de andere pc.");
  return result;
}

Result<Image> viewer::frame(const Context& ctx) {
  std::lock_guard lock(frameMu_);
  auto refreshed = refreshLocked(ctx);
  if (!refreshed) return fail(refreshed.error());
  return picture_;
}

Result<FrameRefresh> viewer::refresh(const Context& ctx) {
  std::lock_guard lock(frameMu_);
  auto refreshed = refreshLocked(ctx);
  if (!refreshed) return fail(refreshed.error());
  if (refreshed->changed) refreshed->picture = picture_;
  return refreshed;
}

Result<FrameRefresh> viewer::refreshLocked(const Context& ctx) {
  // The tag goes only with a frame to lay tiles over; a host that ignores both headers
  // answers with whole frames.
  // The helper wants to see where the other person points, and on a slow link a lighter
  // picture rather than a late one.
  // Tiles come without the tables this side's encoder makes the same, a scrolled page as a
  // move of what this side holds, and text without loss where that is smaller.
  // It draws the pointer itself where the host sends it apart, crisp at any scale and
  // without tiles for its moves; a host that knows only the pointer drawn in draws it.
  WireList wishes = {{std::string(pointerPreference), ""},
                     {std::string(pointerShapePreference), ""},
                     {std::string(knownTablesPreference), ""},
                     {std::string(movesPreference), ""},
                     {std::string(fewColoursPreference), ""}};
  if (const int lighter = gauge_.step(); lighter > 0) {
    wishes.push_back({std::string(lighterPreference), std::to_string(lighter)});
  }
  // A picture drawn at half size or smaller costs a quarter at that size, and shows the same.
  if (const int shown = shown_; shown > 1) wishes.push_back({std::string(shownPreference), std::to_string(shown)});
  // Only a host that offers monitors knows the wish; the place is in the list it sent. A
  // list that cannot be read offers nothing to choose from.
  if (!monitors().empty()) wishes.push_back({std::string(monitorPreference), std::to_string(chosenMonitor())});
  // Over a still screen the host waits for the change rather than this side asking again.
  if (timings_.frameWait.count() > 0) {
    wishes.push_back({std::string(waitPreference), std::to_string(timings_.frameWait.count())});
  }
  // The offers held need not come again in every answer.
  std::string heldOffers;
  {
    std::lock_guard lock(offersMu_);
    heldOffers = offersTag_;
  }
  if (!heldOffers.empty()) wishes.push_back({std::string(offersPreference), heldOffers});
  const std::string prefer = formatWireList(wishes);
  const HeaderField asks[] = {{"Accept", frameAccept}, {preferHeader, prefer}, {"If-None-Match", tag_}};
  Context frameCtx = ctx.withTimeout(timings_.frameTimeout);
  const auto sent = std::chrono::steady_clock::now();
  waiting_ = timings_.frameWait.count() > 0;
  auto reply = client_.send(frameCtx, "GET", "/frame", "Bearer " + token_, {}, frameBodyLimit,
                            std::span<const HeaderField>(asks, tag_.empty() ? 2 : 3));
  waiting_ = false;
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent);
  frameCtx.cancel();
  // A reply that never came changes nothing: the next request names the same frame.
  if (!reply) return fail(reply.error());
  if (reply->status == 304 || (reply->status >= 200 && reply->status <= 299)) takeOffers(*reply, !heldOffers.empty());
  auto share = update(*reply);
  if (!share) {
    // What the viewer holds may be half written now; the next frame starts afresh.
    picture_ = Image{};
    tag_.clear();
    return fail(share.error());
  }
  FrameRefresh refreshed;
  refreshed.changed = reply->status != 304;
  refreshed.share = *share;
  refreshed.hostCost = parseFrameTiming(reply->header(serverTimingHeader));
  const WireList applied = parsePreferences(reply->header(preferenceAppliedHeader));
  if (const WireToken* monitor = findToken(applied, monitorPreference)) refreshed.monitor = parseMonitorIndex(monitor->value);
  refreshed.held = findToken(applied, waitPreference) != nullptr;
  shownTaken_ = shownOf(applied) > 1;
  refreshed.pointerApart = findToken(applied, pointerShapePreference) != nullptr;
  if (refreshed.pointerApart) refreshed.pointer = pointerOf(ctx, *reply);
  // The time the host held the request is the host's, not the link's.
  const auto hostPart = refreshed.hostCost.value_or(std::chrono::microseconds(0)) +
                        parseHoldTiming(reply->header(serverTimingHeader)).value_or(std::chrono::microseconds(0));
  gauge_.take(AnswerCost{reply->body.size(), took, hostPart, *share, lighterOf(applied),
                         static_cast<long long>(picture_.width) * picture_.height});
  return refreshed;
}

std::optional<PointerView> viewer::pointerOf(const Context& ctx, const ClientResponse& reply) {
  const auto place = parsePointerPlace(reply.header(pointerHeader));
  if (!place || !place->shown) return std::nullopt;
  auto known = std::find_if(shapes_.begin(), shapes_.end(), [&](const auto& kept) { return kept.first == place->shape; });
  if (known != shapes_.end()) return PointerView{place->x, place->y, known->second};
  // A shape that cannot be had leaves the pointer unseen for this answer; the picture
  // goes on, and the next answer that names the shape tries again.
  Context shapeCtx = ctx.withTimeout(timings_.sendTimeout);
  auto body = request(shapeCtx, "GET", std::string(pointerPath) + place->shape, token_, {}, pointerShapeBodyLimit);
  shapeCtx.cancel();
  if (!body || body->bodyTooLarge) return std::nullopt;
  auto shape = decodePointerShape(body->body);
  if (!shape || pointerShapeId(*shape) != place->shape) return std::nullopt;
  auto kept = std::make_shared<const PointerShape>(std::move(*shape));
  shapes_.emplace_back(place->shape, kept);
  if (shapes_.size() > PointerTracker::kept) shapes_.erase(shapes_.begin());
  return PointerView{place->x, place->y, std::move(kept)};
}

bool viewer::offered(std::string_view name) const {
  std::lock_guard lock(offersMu_);
  return findToken(offers_, name) != nullptr;
}

void viewer::takeOffers(const ClientResponse& reply, bool namedHeld) {
  const std::string_view header = reply.header(offerHeader);
  if (namedHeld && !reply.has(offerHeader)) return;
  auto list = parseOffers(header);
  const WireToken* offeredMonitors = findToken(list, monitorsOffer);
  MonitorList monitors = offeredMonitors ? parseMonitors(offeredMonitors->value) : MonitorList{};
  std::lock_guard lock(offersMu_);
  offers_ = std::move(list);
  offersTag_ = header.empty() ? std::string() : offersTag(header);
  monitors_ = std::move(monitors);
  if (chosen_ >= monitors_.size()) chosen_ = 0;
}

MonitorList viewer::monitors() const {
  std::lock_guard lock(offersMu_);
  return monitors_;
}

void viewer::chooseMonitor(std::size_t index) {
  std::lock_guard lock(offersMu_);
  chosen_ = index < monitors_.size() ? index : 0;
}

std::size_t viewer::chosenMonitor() const {
  std::lock_guard lock(offersMu_);
  return chosen_;
}

bool viewer::showAt(int fraction) {
  fraction = std::clamp(fraction, 1, maxShown);
  return shown_.exchange(fraction) > fraction && shownTaken_;
}

Status viewer::wake(const Context& ctx) {
  if (!waiting_ || (monitors().empty() && !shownTaken_)) return {};
  Context wakeCtx = ctx.withTimeout(timings_.sendTimeout);
  auto reply = request(wakeCtx, "POST", "/wake", token_, {});
  wakeCtx.cancel();
  if (!reply) return fail(reply.error());
  return {};
}

Result<double> viewer::update(const ClientResponse& reply) {
  if (reply.status == 304) {
    if (picture_.pixels.empty()) return fail("Ongeldig schermbeeld.");
    return 0.0;
  }
  if (reply.status < 200 || reply.status > 299) return fail(refusal(reply));
  if (reply.bodyTooLarge) return fail("Het schermbeeld is te groot.");
  if (equalFoldAscii(reply.contentType, tilesMediaType)) {
    if (picture_.pixels.empty() || !usableTag(reply.etag)) return fail("Ongeldig schermbeeld.");
    auto covered = applyTiles(reply.body, picture_);
    if (!covered) return fail("Ongeldig schermbeeld.");
    tag_ = reply.etag;
    return static_cast<double>(*covered) / (static_cast<double>(picture_.width) * picture_.height);
  }
  auto size = readJpegSize(reply.body);
  if (!size || size->width < 1 || size->height < 1 || size->width > maxFrameWidth || size->height > maxFrameHeight) {
    return fail("Ongeldig schermbeeld.");
  }
  auto image = decodeJpeg(reply.body, PixelOrder::bgra);
  if (!image) return fail("Ongeldig schermbeeld.");
  picture_ = std::move(*image);
  tag_ = usableTag(reply.etag) ? reply.etag : std::string();
  return 1.0;
}

Status viewer::send(const Context& ctx, std::string_view kind, std::string_view text, double x, double y,
                    std::optional<std::size_t> monitor) {
  // Pointing is for the helper who may only watch; the app sends it only where offered.
  if (!control_ && kind != pointKind) return fail("Alleen meekijken.");
  event e{std::string(kind), x, y, std::string(text)};
  if (monitor && !monitors().empty()) e.Monitor = static_cast<std::int64_t>(*monitor);
  std::string body = encodeEvent(e);
  Context sendCtx = ctx.withTimeout(timings_.sendTimeout);
  auto reply = request(sendCtx, "POST", "/input", token_, std::move(body));
  sendCtx.cancel();
  if (!reply) return fail(reply.error());
  return {};
}

Status viewer::sendBatch(const Context& ctx, std::span<const event> events) {
  if (!control_) return fail("Alleen meekijken.");
  if (!offered(handsOffer)) return fail("De andere pc neemt geen directe bediening aan.");
  std::size_t next = 0;
  while (next < events.size()) {
    // As many as one batch may carry, and always at least one: a single event too large
    // for a batch is the host's to refuse. The array's brackets and commas are counted.
    std::string body = "[";
    body += encodeEvent(events[next++]);
    for (std::size_t count = 1; next < events.size() && count < maxBatchEvents; ++count) {
      std::string one = encodeEvent(events[next]);
      if (body.size() + 1 + one.size() + 1 > batchBodyLimit) break;
      body += ',';
      body += one;
      ++next;
    }
    body += ']';
    Context sendCtx = ctx.withTimeout(timings_.sendTimeout);
    auto reply = request(sendCtx, "POST", "/input", token_, std::move(body));
    sendCtx.cancel();
    if (!reply) return fail(reply.error());
  }
  return {};
}

void viewer::leave() {
  Context leaveCtx = Context::background().withTimeout(timings_.leaveTimeout);
  (void)request(leaveCtx, "POST", "/leave", token_, {});
  leaveCtx.cancel();
  client_.closeIdle();
  // No frames follow: the memory kept for the next ones goes back.
  PixelPool::shared().release();
}

}  // namespace kolibrant
