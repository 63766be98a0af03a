#include "session/host.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/jpeg.h"
#include "base/json.h"
#include "net/address.h"
#include "net/wire_extensions.h"
#include "picture/frame_timing.h"
#include "picture/shown_scale.h"
#include "session/event_batch.h"

namespace kolibrant {
namespace {

constexpr std::string_view bearer = "Bearer ";

ServerResponse refuse(int status, std::string_view message) { return ServerResponse::text(status, message); }

}  // namespace

Result<std::shared_ptr<host>> newHost(const std::string& bindIP, bool control, approval request,
                                      captureFunction capture, inputFunction input, std::function<void()> onStop,
                                      HostTimings timings) {
  if (!allowedIP(bindIP)) return fail("Selecteer eerst een lokaal IPv4-adres.");
  auto issued = certificateFor(timings.certificateValidity);
  if (!issued) return fail(issued.error());
  auto inviteSecret = secret();
  if (!inviteSecret) return fail(inviteSecret.error());

  std::shared_ptr<host> h(new host());
  h->control_ = control;
  h->request_ = std::move(request);
  h->capture_ = std::move(capture);
  h->input_ = std::move(input);
  h->timings_ = timings;
  h->stillLook_ = StillLook(timings.frameHold.lookSize);
  h->ctx_ = Context::background().withCancel();
  h->deadline_ = Clock::now() + timings.lifetime;

  // The server's callbacks hold the host only while they run, so that they never keep it
  // alive on their own; a handler whose host is gone finds the session over.
  std::weak_ptr<host> weak = h;
  auto server = HttpsServer::listen(
      bindIP, 0, issued->certificate, timings.server,
      [weak](ServerRequest& r) {
        if (auto self = weak.lock()) return self->handle(r);
        return refuse(410, "De sessie is gestopt.");
      },
      [weak] {
        if (auto self = weak.lock()) self->stopFor(HostEnd::unreachable);
      });
  if (!server) return fail(server.error());
  // Nothing has started before this point, so a failure above owes the owner no `onStop`.
  h->onStop_ = std::move(onStop);
  h->server_ = std::move(*server);
  h->invite_ = Invite{h->server_->localAddress(), issued->fingerprint, *inviteSecret};
  h->endTimer_.start(timings.lifetime, [weak] {
    if (auto self = weak.lock()) self->stopFor(HostEnd::timeUp);
  });
  h->armWatchdog();
  // Complete now: requests may come in.
  h->server_->serve();
  return h;
}

host::~host() { stop(); }

std::string host::peer() const {
  std::lock_guard lock(mu_);
  return peer_;
}

std::string host::session() const {
  std::lock_guard lock(mu_);
  return session_;
}

Clock::time_point host::deadline() const {
  std::lock_guard lock(mu_);
  return deadline_;
}

void host::expireAt(Clock::time_point when) {
  std::lock_guard lock(mu_);
  if (when < deadline_) deadline_ = when;
}

bool host::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

HostEnd host::ended() const {
  std::lock_guard lock(mu_);
  return ended_;
}

bool host::joined() const {
  std::lock_guard lock(mu_);
  return joined_;
}

void host::onJoined(std::function<void()> joined) {
  std::lock_guard lock(mu_);
  onJoined_ = std::move(joined);
}

bool host::stopUnjoined() {
  {
    std::lock_guard lock(mu_);
    if (closed_ || !session_.empty()) return false;
    // A join that is being approved right now finds the deadline passed and fails.
    deadline_ = std::min(deadline_, Clock::now());
  }
  stop(HostEnd::unjoined);
  return true;
}

void host::stopFor(HostEnd why) {
  // `onStop` may drop the owner's last reference; the host lives until stop returns.
  auto keep = weak_from_this().lock();
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    ended_ = why;
    session_.clear();
    // Every way a session ends comes here, and no input is carried out after it: nothing
    // the helper pressed stays down for the person at this pc.
    releaseAllLocked();
  }
  // Outside the lock: cancelling runs the callbacks that owners hung on the host's
  // contexts, and they may read the host. It ends a waiting approval, so that closing the
  // server, which waits for the handlers under way, follows at once: a request that comes
  // after this point is never answered, let alone captured for.
  ctx_.cancel();
  if (server_) server_->close();
  frames_.end();
  endTimer_.cancel();
  watchdog_.cancel();
  heldWatch_.cancel();
  if (onStop_) onStop_();
}

void host::armWatchdog() {
  watchdog_.start(timings_.watchdogTick, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    bool quiet;
    {
      std::lock_guard lock(self->mu_);
      if (self->closed_) return;
      quiet = !self->session_.empty() && Clock::now() - self->seen_ > self->timings_.idleLimit;
    }
    if (quiet) {
      self->stopFor(HostEnd::unreachable);
    } else {
      self->armWatchdog();
    }
  });
}

WireList host::offers() const {
  const MonitorList monitors = monitorsNow();
  std::lock_guard lock(mu_);
  return offersLocked(monitors);
}

WireList host::offersLocked(const MonitorList& monitors) const {
  WireList list;
  if (point_) list.push_back({std::string(pointKind), ""});
  if (control_) list.push_back({std::string(handsOffer), ""});
  if (!monitors.empty()) list.push_back({std::string(monitorsOffer), formatMonitors(monitors)});
  if (ownLayer_) list.push_back({std::string(presenceOffer), ""});
  return list;
}

MonitorList host::monitorsNow() const {
  monitorsFunction read;
  {
    std::lock_guard lock(mu_);
    read = monitors_;
  }
  if (!read) return {};
  // Only what the offer can carry may be chosen: the list beyond it does not exist here.
  return parseMonitors(formatMonitors(read()));
}

void host::offerMonitors(monitorsFunction monitors) {
  std::lock_guard lock(mu_);
  monitors_ = std::move(monitors);
}

void host::keepOwnLayer(std::shared_ptr<const OwnLayer> layer) {
  std::lock_guard lock(mu_);
  ownLayer_ = std::move(layer);
}

std::optional<MonitorArea> host::seenMonitor() const {
  std::lock_guard lock(mu_);
  return seenMonitor_;
}

void host::sharePointer(PointerSource pointer) {
  std::lock_guard lock(mu_);
  pointer_ = pointer ? std::make_shared<PointerTracker>(std::move(pointer), timings_.pointerReread) : nullptr;
}

ServerResponse host::pointerShape(const ServerRequest& request) {
  std::shared_ptr<PointerTracker> pointer;
  {
    std::lock_guard lock(mu_);
    pointer = pointer_;
  }
  const std::string_view id = std::string_view(request.path).substr(pointerPath.size());
  auto body = pointer && validShapeId(id) ? pointer->body(id) : std::nullopt;
  if (!body) return refuse(404, "404 page not found");
  ServerResponse response;
  response.contentType = std::string(pointerShapeMediaType);
  response.body = std::move(*body);
  return response;
}

void host::offerPointing(pointFunction point) {
  std::lock_guard lock(mu_);
  point_ = std::move(point);
}

void host::offerIn(ServerResponse& response, const MonitorList& monitors, std::string_view heldTag) const {
  auto list = formatOffers(offersLocked(monitors));
  // A viewer that holds a list is told, with an empty field, that there is none now.
  if (heldTag.empty() ? list.empty() : heldTag == offersTag(list)) return;
  response.headers.emplace_back(offerHeader, std::move(list));
}

bool host::authenticated(const std::string& token) const {
  return !closed_ && Clock::now() < deadline_ && !session_.empty() && constantTimeEqual(token, session_);
}

ServerResponse host::handle(ServerRequest& request) {
  if (!request.authorization.starts_with(bearer)) return refuse(403, "Geen toegang.");
  std::string token = request.authorization.substr(bearer.size());
  if (request.path == "/join" && request.method == "POST") return join(request, token);
  {
    std::lock_guard lock(mu_);
    if (!authenticated(token)) return refuse(403, "De sessie is beëindigd.");
    seen_ = Clock::now();
  }
  if (request.path == "/frame" && request.method == "GET") return frame(request, token);
  if (request.path == "/input" && request.method == "POST") return input(request, token);
  if (request.path == "/wake" && request.method == "POST") {
    // Our viewer chose another monitor: the request held for the one before answers now,
    // so that the chosen one's picture is asked for at once. Nothing else changes.
    std::lock_guard lock(mu_);
    holding_.cancel();
    return ServerResponse::empty(204);
  }
  if (request.path.starts_with(pointerPath) && request.method == "GET") return pointerShape(request);
  if (request.path == "/leave" && request.method == "POST") {
    {
      std::lock_guard lock(mu_);
      holding_.cancel();
    }
    auto response = ServerResponse::empty(204);
    // Stopping closes this very connection, so it waits until the answer is out, and
    // then comes as a task of its own on the runtime.
    response.heldUntilSent = afterSent([weak = weak_from_this()] {
      runtime::post([weak] {
        if (auto self = weak.lock()) self->stopFor(HostEnd::helperLeft);
      });
    });
    return response;
  }
  return refuse(404, "404 page not found");
}

ServerResponse host::join(ServerRequest& request, const std::string& token) {
  {
    std::lock_guard lock(mu_);
    if (closed_ || Clock::now() >= deadline_ || pending_ || !session_.empty() || invite_.Secret.empty() ||
        !constantTimeEqual(token, invite_.Secret)) {
      return refuse(403, "Deze uitnodiging is verlopen, bezet of ongeldig.");
    }
    pending_ = true;
  }
  struct ClearPending {
    host* self;
    ~ClearPending() {
      std::lock_guard lock(self->mu_);
      self->pending_ = false;
    }
  } clearPending{this};

  Context approvalCtx = request.ctx.withTimeout(timings_.approvalWait);
  auto endWithHost = ctx_.onDone([approvalCtx] { approvalCtx.cancel(); });
  bool admitted = request_ && request_(approvalCtx, request.remoteIP);
  if (!admitted || approvalCtx.done()) return refuse(403, "De andere pc heeft geen toestemming gegeven.");

  auto token_ = secret();
  if (!token_) return refuse(500, "Geen sessiesleutel beschikbaar.");
  const MonitorList monitors = monitorsNow();

  std::function<void()> joined;
  std::unique_lock lock(mu_);
  if (closed_ || Clock::now() >= deadline_ || approvalCtx.done()) return refuse(410, "De sessie is gestopt.");
  session_ = *token_;
  peer_ = request.remoteIP;
  seen_ = Clock::now();
  joined_ = true;
  framedMonitors_ = monitors;  // what the helper knows before its first picture
  joined.swap(onJoined_);
  JsonWriter json;
  json.beginObject().field("Token", session_).field("Control", control_).endObject();
  ServerResponse response;
  response.status = 200;
  response.body = json.take() + "\n";
  offerIn(response, monitors);
  lock.unlock();
  if (joined) joined();
  return response;
}

ServerResponse host::frame(ServerRequest& request, const std::string& token) {
  if (frameSlot_->test_and_set()) {
    // A request that is being held gets its answer now, so that nothing queues behind it.
    std::lock_guard lock(mu_);
    holding_.cancel();
    return refuse(429, "Beeld is bezet.");
  }
  auto releaseSlot = afterSent([slot = frameSlot_] { slot->clear(); });
  if (!capture_) return refuse(503, "Geen schermopname beschikbaar.");
  // A wish a request may make by itself; a peer that makes none gets the plain picture.
  const WireList preferences = parsePreferences(request.prefer);
  CaptureWish wish;
  wish.pointer = findToken(preferences, pointerPreference) != nullptr;
  // The pointer apart wins over the pointer drawn in, which a viewer may ask as well for a
  // host that knows only that.
  std::shared_ptr<PointerTracker> pointer;
  if (findToken(preferences, pointerShapePreference) != nullptr) {
    std::lock_guard lock(mu_);
    pointer = pointer_;
  }
  if (pointer) wish.pointer = false;
  PointerPlace place;
  const MonitorList monitors = monitorsNow();
  // A monitor that is gone gives the primary, which the answer names, so the viewer sees
  // that it fell back. The primary is taken as a plain viewer gets it.
  std::optional<std::size_t> chosen;
  if (const WireToken* asked = findToken(preferences, monitorPreference); asked && !monitors.empty()) {
    auto index = parseMonitorIndex(asked->value);
    chosen = index && *index < monitors.size() ? *index : 0;
    if (*chosen != 0) wish.monitor = monitors[*chosen];
  }
  const FrameWish frameWish = wishOf(request);
  const auto wait = waitOf(preferences, timings_.frameHold.longest);
  const auto holdEnds = Clock::now() + wait.value_or(std::chrono::milliseconds(0));
  const Context held = request.ctx.withCancel();
  auto endWithHost = ctx_.onDone([held] { held.cancel(); });
  {
    std::lock_guard lock(mu_);
    holding_ = held;
  }
  // Over a still screen a request that asks to wait looks again at the hold's pace until
  // something changed, its time is up or the wait is ended; one capture at a time.
  std::optional<FrameHistory::Answer> answer;
  const auto arrived = Clock::now();
  Clock::time_point started;
  // Once a look found the screen still, the next ones take some rows alone (still_look.h)
  // against the frame it found, and the whole screen only when those rows changed.
  // A request for the frame that the last look found still goes on where that look left off.
  std::shared_ptr<const Image> stillFrame;
  if (wait && !wish.pointer && !stillTag_.empty() && frameWish.ifNoneMatch == stillTag_) {
    std::lock_guard lock(mu_);
    if (wish.monitor == seenMonitor_) stillFrame = frames_.kept(stillTag_);
  }
  for (;;) {
    started = Clock::now();
    bool stillAtAGlance = false;
    Result<Image> image = fail("");
    if (stillFrame) {
      CaptureWish glance = wish;
      glance.stripes = stillLook_.next(stillFrame->width, stillFrame->height);
      image = capture_(glance);
      // A capture that took the whole screen anyway is looked at as a whole.
      if (image && image->height != stillFrame->height) {
        std::vector<PixelRect> own;
        {
          std::lock_guard lock(mu_);
          if (!authenticated(token)) return refuse(403, "Gestopt.");
          if (ownLayer_) {
            own = ownLayer_->within(
                wish.monitor.value_or(MonitorArea{0, 0, stillFrame->width, stillFrame->height}));
          }
        }
        stillAtAGlance = stripesMatch(*image, *glance.stripes, *stillFrame, own);
        if (!stillAtAGlance) image = capture_(wish);
      }
    } else {
      image = capture_(wish);
    }
    if (!image) return refuse(503, image.error().text());
    if (!stillAtAGlance) {
      std::vector<PixelRect> own;
      {
        std::lock_guard lock(mu_);
        if (!authenticated(token)) return refuse(403, "Gestopt.");
        // The frames kept are another monitor's: none of their tags may match this picture.
        if (wish.monitor != seenMonitor_) frames_.forget();
        seenMonitor_ = wish.monitor;
        framedMonitors_ = monitors;
        if (ownLayer_) own = ownLayer_->within(wish.monitor.value_or(MonitorArea{0, 0, image->width, image->height}));
      }
      auto next = frames_.answer(std::move(*image), frameWish, own);
      if (!next) return refuse(503, next.error().text());
      answer = std::move(*next);
      // A pointer drawn into the picture is drawn where it is, so only a whole look sees it move.
      const bool found = answer->response.status == 304 && !wish.pointer;
      stillFrame = found ? frames_.kept(answer->response.etag) : nullptr;
      stillTag_ = stillFrame ? answer->response.etag : std::string();
    } else if (!answer) {
      answer.emplace();
      answer->response = ServerResponse::empty(304);
      answer->response.etag = stillTag_;
    }
    const auto now = Clock::now();
    const bool still = answer->response.status == 304;
    if (!still) lastChangeSent_ = now;
    const auto pause = pauseAfterLook(now - started, now - lastChangeSent_, timings_.frameHold);
    // A pointer that moved over a still screen ends the hold with its new place alone.
    if (pointer) place = pointer->look(wish.monitor ? wish.monitor->x : 0, wish.monitor ? wish.monitor->y : 0);
    if (pointer && place != lastPlaceSent_) break;
    if (!still || !wait || Clock::now() + pause >= holdEnds || held.waitFor(pause)) break;
  }
  ServerResponse& response = answer->response;
  // The answer's cost, so that our viewer paces itself by it (frame_timing.h): the last
  // look's, and apart from it the time held.
  response.headers.push_back(
      {std::string(serverTimingHeader),
       formatFrameTiming(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started),
                         std::chrono::duration_cast<std::chrono::microseconds>(started - arrived))});
  WireList applied;
  if (wish.pointer) applied.push_back({std::string(pointerPreference), ""});
  if (pointer) {
    applied.push_back({std::string(pointerShapePreference), ""});
    response.headers.emplace_back(pointerHeader, formatPointerPlace(place));
    lastPlaceSent_ = place;
  }
  if (chosen) applied.push_back({std::string(monitorPreference), std::to_string(*chosen)});
  if (answer->lighter > 0) applied.push_back({std::string(lighterPreference), std::to_string(answer->lighter)});
  if (answer->shown > 1) applied.push_back({std::string(shownPreference), std::to_string(answer->shown)});
  if (wait) applied.push_back({std::string(waitPreference), ""});
  if (!applied.empty()) response.headers.emplace_back(preferenceAppliedHeader, formatWireList(applied));
  response.heldUntilSent = std::move(releaseSlot);
  const WireToken* heldOffers = findToken(preferences, offersPreference);
  std::lock_guard lock(mu_);
  offerIn(response, monitors, heldOffers ? std::string_view(heldOffers->value) : std::string_view());
  return std::move(response);
}

ServerResponse host::input(ServerRequest& request, const std::string& token) {
  if (request.bodyTooLarge) return refuse(400, "Ongeldige invoer.");
  // Only a host that offers direct control reads an array; any other refuses it as an
  // event that is no object, as a plain host does.
  if (control_ && looksLikeBatch(request.body)) return batch(request, token);
  auto decoded = decodeEvent(request.body, inputBodyLimit);
  if (decoded && decoded->Kind == pointKind) return point(*decoded, token);
  if (!decoded || !decoded->valid()) return refuse(400, "Ongeldige invoer.");
  // A plain host ignores a member it does not know: without an offer, the primary.
  const MonitorList monitors = decoded->Monitor ? monitorsNow() : MonitorList{};
  std::lock_guard lock(mu_);
  if (!authenticated(token) || !control_) return refuse(403, "Bediening is uitgeschakeld.");
  auto monitor = eventMonitor(*decoded, monitors);
  if (!monitor) return std::move(monitor.error());
  if (auto status = injectLocked(*decoded, *monitor); !status) return refuse(400, status.error().text());
  return ServerResponse::empty(204);
}

ServerResponse host::batch(ServerRequest& request, const std::string& token) {
  auto events = decodeBatch(request.body);
  if (!events || !std::ranges::all_of(*events, directValid)) return refuse(400, "Ongeldige invoer.");
  const bool named = std::ranges::any_of(*events, [](const event& e) { return e.Monitor.has_value(); });
  const MonitorList monitors = named ? monitorsNow() : MonitorList{};
  std::lock_guard lock(mu_);
  if (!authenticated(token)) return refuse(403, "Bediening is uitgeschakeld.");
  // Every event's monitor is known before the first is carried out, so a batch that would
  // land partly on a screen the helper did not aim at does nothing at all.
  std::vector<std::optional<MonitorArea>> places;
  places.reserve(events->size());
  for (const event& e : *events) {
    auto monitor = eventMonitor(e, monitors);
    if (!monitor) return std::move(monitor.error());
    places.push_back(*monitor);
  }
  if (!withinRateLocked(events->size())) return refuse(429, "Te veel invoer. Wacht even.");
  for (std::size_t i = 0; i < events->size(); ++i) {
    if (auto status = injectLocked((*events)[i], places[i]); !status) return refuse(400, status.error().text());
  }
  if (!pressed_.empty() && !heldWatched_) {
    heldWatched_ = true;
    armHeldWatch(timings_.heldQuietLimit);
  }
  return ServerResponse::empty(204);
}

Status host::injectLocked(const event& e, const std::optional<MonitorArea>& monitor) {
  if (!input_) return {};
  if (auto status = input_(e, monitor); !status) return status;
  pressed_.note(e);
  if (placesPointer(e.Kind)) heldPlace_ = monitor;
  return {};
}

void host::releaseAllLocked() {
  if (input_) {
    for (const event& e : pressed_.releases()) {
      // Nothing can be done about a release that Windows refuses; the others still go.
      const bool button = e.Kind == "release";
      (void)input_(e, button ? heldPlace_ : std::nullopt);
    }
  }
  pressed_.clear();
}

bool host::withinRateLocked(std::size_t events) {
  const double perSecond = static_cast<double>(timings_.directEventsPerSecond);
  const double burst = std::max(perSecond / 4, static_cast<double>(maxBatchEvents));
  const auto now = Clock::now();
  if (rateAt_ == Clock::time_point{}) {
    rateBudget_ = burst;
  } else {
    rateBudget_ = std::min(burst, rateBudget_ + std::chrono::duration<double>(now - rateAt_).count() * perSecond);
  }
  rateAt_ = now;
  if (rateBudget_ < static_cast<double>(events)) return false;
  rateBudget_ -= static_cast<double>(events);
  return true;
}

void host::armHeldWatch(std::chrono::steady_clock::duration after) {
  heldWatch_.start(after, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    std::lock_guard lock(self->mu_);
    if (self->closed_ || self->pressed_.empty()) {
      self->heldWatched_ = false;
      return;
    }
    const auto quietSince = Clock::now() - self->seen_;
    if (quietSince >= self->timings_.heldQuietLimit) {
      self->releaseAllLocked();
      self->heldWatched_ = false;
      return;
    }
    self->armHeldWatch(self->timings_.heldQuietLimit - quietSince);
  });
}

std::expected<std::optional<MonitorArea>, ServerResponse> host::eventMonitor(const event& e,
                                                                             const MonitorList& monitors) const {
  if (monitors.empty()) return std::nullopt;
  const auto index = *e.Monitor;
  if (index < 0 || static_cast<std::uint64_t>(index) >= monitors.size()) {
    return std::unexpected(refuse(400, "Dit scherm is er niet meer. Kies een ander scherm."));
  }
  const auto at = static_cast<std::size_t>(index);
  if (at >= framedMonitors_.size() || framedMonitors_[at] != monitors[at]) {
    return std::unexpected(refuse(409, "De schermen van de andere pc zijn veranderd. Probeer het opnieuw."));
  }
  return monitors[at];
}

ServerResponse host::point(const event& e, const std::string& token) {
  const bool onScreen = e.X >= 0 && e.X <= 1 && e.Y >= 0 && e.Y <= 1;  // false for NaN too
  const MonitorList monitors = e.Monitor ? monitorsNow() : MonitorList{};
  pointFunction show;
  std::optional<MonitorArea> monitor;
  {
    std::lock_guard lock(mu_);
    // A host that does not offer pointing knows no such kind, as a plain host would.
    if (!point_ || !onScreen || !e.Text.empty()) return refuse(400, "Ongeldige invoer.");
    if (!authenticated(token)) return refuse(403, "De sessie is beëindigd.");
    auto on = eventMonitor(e, monitors);
    if (!on) return std::move(on.error());
    monitor = *on;
    const auto now = Clock::now();
    if (lastPoint_ != Clock::time_point{} && now - lastPoint_ < timings_.pointInterval) {
      return refuse(429, "Te veel aanwijzingen. Wacht even.");
    }
    lastPoint_ = now;
    show = point_;
  }
  show(e.X, e.Y, monitor);
  return ServerResponse::empty(204);
}

}  // namespace kolibrant
