#include <algorithm>

#include "net/credentials.h"
#include "trust/names.h"
#include "trust/pairing.h"
#include "trust/permanent_host.h"
#include "trust/permanent_wire.h"

namespace kolibrant {
namespace {

ServerResponse refuse(int status, std::string_view message) { return ServerResponse::text(status, message); }

std::string question(const std::string& name, const std::string& peer, bool control) {
  return name + " (" + peer + ") wil deze pc opslaan en voortaan zonder bevestiging " +
         (control ? "meekijken en bedienen" : "meekijken") + ". Toegang blijft geldig totdat je de helper intrekt.";
}

}  // namespace

Result<std::string> permanentHost::newPair(bool control) {
  std::lock_guard lock(mu_);
  if (closed_) return fail("Vaste toegang is gestopt.");
  auto key = secret();
  if (!key) return fail(key.error());
  pairKey_ = *key;
  pairUntil_ = Clock::now() + timings_.pairValidity;
  pairControl_ = control;
  return pairingCode(address_, fp_, pairKey_);
}

Status permanentHost::revoke(const std::string& id) {
  // The write goes to disk, so not under the lock; a session of this helper that is
  // admitted meanwhile finds it gone, or is found below.
  auto removed = vault_->update([&id](deviceData& data) -> Status {
    if (data.Helpers) std::erase_if(*data.Helpers, [&id](const trustedHelper& h) { return h.ID == id; });
    return {};
  });
  if (!removed) return removed;
  std::shared_ptr<host> session;
  {
    std::lock_guard lock(mu_);
    if (current_ && currentID_ == id) session = std::move(current_);
  }
  // Stopping waits for the session's connections, so never under the lock.
  if (session) session->stop();
  return {};
}

std::expected<permanentHost::admission, permanentHost::Refusal> permanentHost::pair(
    std::unique_lock<std::mutex>& lock, ServerRequest& request, const std::string& key) {
  if (pending_ || !pairKeyAccepted(key, pairKey_, pairUntil_, Clock::now())) {
    return std::unexpected(refuse(403, "Koppelcode is ongeldig, verlopen of bezet."));
  }
  // The server read at most the first 1024 bytes of the body; an object must end in them.
  auto name = decodePairRequest(request.body, pairBodyLimit);
  if (!name) return std::unexpected(refuse(400, name.error().text()));
  if (busyLocked()) return std::unexpected(refuse(409, "Deze pc is bezet."));

  pending_ = true;
  const bool control = pairControl_;
  const std::string helperName = cleanName(*name);
  lock.unlock();
  // However this ends, the lock is held again and no pairing is pending any more.
  Relock relock{lock, pending_};

  Context asked = request.ctx.withTimeout(timings_.question);
  auto endWithHost = ctx_.onDone([asked] { asked.cancel(); });
  const bool yes = ask_ && ask_(asked, question(helperName, request.remoteIP, control));
  lock.lock();
  if (!yes || asked.done() || closed_ || !pairKeyAccepted(key, pairKey_, pairUntil_, Clock::now())) {
    return std::unexpected(refuse(403, "Koppeling niet toegestaan."));
  }

  auto token = secret();
  if (!token) return std::unexpected(refuse(500, "Geen sleutel beschikbaar."));
  std::string digest = tokenDigest(*token);
  return admission{trustedHelper{digest, helperName, digest, control}, *token, key};
}

}  // namespace kolibrant
