#include "trust/permanent_host.h"

#include <algorithm>

#include "base/encoding.h"
#include "net/address.h"
#include "trust/names.h"
#include "trust/permanent_wire.h"

namespace kolibrant {
namespace {

constexpr std::string_view bearer = "Bearer ";
constexpr std::size_t credentialBytes = 24;
constexpr std::string_view revokedText = "Koppeling ontbreekt of is ingetrokken. Koppel opnieuw met toestemming.";

ServerResponse refuse(int status, std::string_view message) { return ServerResponse::text(status, message); }

// The credential after "Bearer ", when it is 24 bytes of urlBase64.
std::optional<std::string> credentialOf(const std::string& authorization) {
  if (!authorization.starts_with(bearer)) return std::nullopt;
  std::string credential = authorization.substr(bearer.size());
  auto decoded = urlBase64Decode(credential);
  if (!decoded || decoded->size() != credentialBytes) return std::nullopt;
  return credential;
}

bool knownPath(const std::string& path) { return path == "/pair" || path == "/connect" || path == "/status"; }

std::string hostPart(const std::string& address) { return address.substr(0, address.rfind(':')); }

}  // namespace

Result<std::shared_ptr<permanentHost>> newPermanent(std::shared_ptr<vault> deviceVault, const std::string& bindIP,
                                                    std::uint16_t port, approval ask, captureFunction capture,
                                                    inputFunction input, availableFunction available,
                                                    PermanentTimings timings, pointFunction point,
                                                    monitorsFunction monitors, std::shared_ptr<const OwnLayer> ownLayer,
                                                    PointerSource pointer) {
  if (!allowedIP(bindIP)) return fail("Kies een lokaal IPv4- of VPN-adres.");
  if (!deviceVault->snapshot().Enabled) return fail("Vaste toegang is uitgeschakeld.");
  auto identity = deviceVault->identity();
  if (!identity) return fail(identity.error());

  std::shared_ptr<permanentHost> p(new permanentHost());
  p->vault_ = std::move(deviceVault);
  p->ctx_ = Context::background().withCancel();
  p->fp_ = identity->fingerprint;
  p->ask_ = std::move(ask);
  p->capture_ = std::move(capture);
  p->input_ = std::move(input);
  p->available_ = std::move(available);
  p->point_ = std::move(point);
  p->monitors_ = std::move(monitors);
  p->ownLayer_ = std::move(ownLayer);
  p->pointer_ = std::move(pointer);
  p->timings_ = timings;

  // The server's callbacks hold the service only while they run, never on their own.
  std::weak_ptr<permanentHost> weak = p;
  auto server = HttpsServer::listen(
      bindIP, port, identity->certificate, timings.server,
      [weak](ServerRequest& r) {
        if (auto self = weak.lock()) return self->handle(r);
        return refuse(403, "Vaste toegang is uitgeschakeld.");
      },
      [weak] {
        if (auto self = weak.lock()) self->close();
      });
  if (!server) return fail(server.error());
  p->address_ = (*server)->localAddress();
  p->server_ = std::move(*server);
  // Complete now: requests may come in.
  p->server_->serve();
  return p;
}

permanentHost::~permanentHost() { close(); }

ServerResponse permanentHost::handle(ServerRequest& request) {
  if (request.method != "POST" || !knownPath(request.path)) return refuse(404, "404 page not found");
  auto credential = credentialOf(request.authorization);
  if (!credential) return refuse(403, "Geen toegang.");

  // Declared before the lock, so that its hosts are stopped and dropped after it is released.
  AfterUnlock after;
  std::unique_lock lock(mu_);
  bool enabled = false;
  vault_->read([&](const deviceData& data) { enabled = data.Enabled; });
  if (closed_ || !enabled) return refuse(403, "Vaste toegang is uitgeschakeld.");
  auto admitted = request.path == "/pair" ? pair(lock, request, *credential) : lookup(*credential);
  if (!admitted) return std::move(admitted.error());
  if (request.path == "/status") {
    return ServerResponse{.status = 200, .body = encodeStatusReply({activeLocked(), deviceID(fp_)})};
  }
  return admit(lock, request, *admitted, after);
}

std::expected<permanentHost::admission, permanentHost::Refusal> permanentHost::lookup(
    const std::string& token) const {
  // In place: a stranger's token must not cost two copies of the record, key included.
  std::string digest = tokenDigest(token);
  std::optional<trustedHelper> found;
  vault_->read([&](const deviceData& data) {
    if (!data.Helpers) return;
    auto match = std::ranges::find_if(*data.Helpers, [&](const auto& h) { return constantTimeEqual(h.Digest, digest); });
    if (match != data.Helpers->end()) found = *match;
  });
  if (found) return admission{std::move(*found), {}};
  return std::unexpected(
      refuse(403, revokedText));
}

bool permanentHost::stillPaired(const trustedHelper& helper) const {
  bool found = false;
  vault_->read([&](const deviceData& data) {
    found = data.Helpers && std::ranges::any_of(*data.Helpers, [&](const auto& h) { return h.Digest == helper.Digest; });
  });
  return found;
}

ServerResponse permanentHost::admit(std::unique_lock<std::mutex>& lock, ServerRequest& request,
                                    const admission& admitted, AfterUnlock& after) {
  if (request.ctx.done() || busyLocked()) return refuse(409, "Deze pc is bezet.");
  starting_ = true;
  // The session is told of only once it is committed below, when `told` names it.
  auto told = std::make_shared<std::weak_ptr<host>>();
  auto tell = [news = news_, told, name = admitted.helper.Name] {
    if (auto session = told->lock(); session && news) news(session, name);
  };
  lock.unlock();
  Relock relock{lock, starting_};

  // Admitted here already: the session host lets the helper in without a question.
  auto session = newHost(
      hostPart(address_), admitted.helper.Control, [](const Context&, const std::string&) { return true; },
      capture_, input_, tell, timings_.session);
  if (!session) return refuse(500, "Sessie starten mislukt.");
  (*session)->onJoined(tell);
  if (point_) (*session)->offerPointing(point_);
  if (monitors_) (*session)->offerMonitors(monitors_);
  if (ownLayer_) (*session)->keepOwnLayer(ownLayer_);
  if (pointer_) (*session)->sharePointer(pointer_);
  const bool pairing = !admitted.token.empty();
  if (pairing) {
    auto stored = vault_->update([&](deviceData& data) -> Status {
      auto& helpers = data.Helpers ? *data.Helpers : data.Helpers.emplace();
      if (helpers.size() >= helperLimit) return fail("Te veel helpers");
      helpers.push_back(admitted.helper);
      return {};
    });
    if (!stored) {
      after.ended.push_back(std::move(*session));
      return refuse(500, "Koppeling kon niet worden opgeslagen.");
    }
  }

  lock.lock();
  // Meanwhile the service may have closed, the helper gone away, or the helper been
  // revoked (a revocation that comes later finds the session below and ends it). Only a
  // reply that can still reach its helper commits anything: a pairing nobody got the
  // token of would fill a helper place, and a session nobody joins would keep the pc busy.
  const bool undeliverable = closed_ || request.ctx.done();
  if (undeliverable || !stillPaired(admitted.helper)) {
    after.ended.push_back(std::move(*session));
    auto refusal = closed_           ? refuse(403, "Vaste toegang is uitgeschakeld.")
                   : undeliverable ? refuse(409, "De aanvraag is afgebroken.")
                                   : refuse(403, revokedText);
    if (pairing && undeliverable) {
      lock.unlock();
      forget(admitted.helper);
    }
    return refusal;
  }
  // The owner may have made a new code while this pairing was stored; that one stays.
  if (pairing && constantTimeEqual(pairKey_, admitted.key)) pairKey_.clear();
  currentTimer_ = std::make_unique<unjoinedTimer>(*session, timings_.unjoined);
  if (current_) after.ended.push_back(std::move(current_));
  current_ = *session;
  *told = current_;
  after.news = tell;
  currentHelper_ = admitted.helper.Name;
  currentID_ = admitted.helper.ID;

  ServerResponse response;
  response.contentType = "application/json";
  response.body = encodePairReply(
      {current_->invite().String(), admitted.token, deviceID(fp_), vault_->snapshot().Name});
  return response;
}

void permanentHost::forget(const trustedHelper& helper) {
  // A failed removal leaves the entry, as a failed store would have left none: the owner
  // sees it in the list and can revoke it.
  (void)vault_->update([&helper](deviceData& data) -> Status {
    if (data.Helpers) std::erase_if(*data.Helpers, [&](const trustedHelper& h) { return h.Digest == helper.Digest; });
    return {};
  });
}

std::string permanentHost::status() const {
  std::lock_guard lock(mu_);
  if (closed_) return "Vaste toegang gestopt";
  if (activeLocked()) return "Verbonden met " + currentHelper_;
  return "Bereikbaar voor gekoppelde helpers";
}

permanentHost::session permanentHost::current() const {
  std::lock_guard lock(mu_);
  if (!activeLocked()) return {};
  return {current_, currentHelper_};
}

bool permanentHost::active() const {
  std::lock_guard lock(mu_);
  return activeLocked();
}

bool permanentHost::activeLocked() const { return current_ && !current_->closed(); }

void permanentHost::onSession(sessionFunction news) {
  std::lock_guard lock(mu_);
  news_ = std::move(news);
}

void permanentHost::stopSession() {
  std::shared_ptr<host> session;
  {
    std::lock_guard lock(mu_);
    session = std::move(current_);
  }
  if (session) session->stop();
}

bool permanentHost::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

void permanentHost::close() {
  // The callbacks below may drop the owner's last reference; the service lives until
  // close returns.
  auto keep = weak_from_this().lock();
  std::shared_ptr<host> session;
  std::unique_ptr<unjoinedTimer> timer;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    session = std::move(current_);
    timer = std::move(currentTimer_);
  }
  // Outside the lock: cancelling ends an open question and runs the callbacks that
  // owners hung on it, which may read the service.
  ctx_.cancel();
  if (server_) server_->close();
  if (session) session->stop();
}

}  // namespace kolibrant
