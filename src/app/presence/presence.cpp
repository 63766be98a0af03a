#include "app/presence/presence.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "app/look/palette.h"
#include "app/one_time/flows.h"
#include "app/remembered/remembered.h"
#include "trust/vault.h"

namespace kolibrant::app {
namespace {

std::int64_t wallSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The session on this pc as the screens see it now, if any: a one-time one once joined,
// a permanent one from its admission.
std::optional<HelperOnThisPc> sessionNow(const UiState& s) {
  if (s.activeHost && s.connected && !s.activeHost->closed()) {
    return HelperOnThisPc{s.activeHost, s.activeHost->peer(), false, 0};
  }
  if (s.permanent) {
    auto current = s.permanent->current();
    if (current.running) return HelperOnThisPc{std::move(current.running), std::move(current.helper), true, 0};
  }
  return std::nullopt;
}

// How a session ended; one that still runs but is no longer followed was replaced by
// another session, or else stopped here on the way home.
std::string_view endOf(HostEnd ended, bool followedByAnother) {
  switch (ended) {
    case HostEnd::helperLeft: return sessionEnd::left;
    case HostEnd::timeUp: return sessionEnd::limit;
    case HostEnd::unreachable: return sessionEnd::lost;
    case HostEnd::unjoined: return sessionEnd::unjoined;
    case HostEnd::running: return followedByAnother ? sessionEnd::replaced : sessionEnd::stopped;
    case HostEnd::stoppedHere: break;
  }
  return sessionEnd::stopped;
}

// The history is the owner's record, not their access: a write that fails loses this
// one entry and nothing else, and the session's own messages stay on the screen.
void write(Ui& ui, const std::function<void(std::vector<sessionRecord>&)>& change) {
  if (!ui.state.deviceVault) return;
  (void)ui.state.deviceVault->update([&](deviceData& d) -> Status {
    change(d.History);
    return {};
  });
}

sessionRecord recordOf(const HelperOnThisPc& p, std::int64_t ended, std::string_view end) {
  return sessionRecord{p.started, ended, p.helper, p.permanent, p.session->control(), std::string(end)};
}

bool followedBefore(const UiState& s, const std::shared_ptr<host>& session) {
  return std::ranges::any_of(s.followed, [&](const std::weak_ptr<host>& w) {
    return !w.owner_before(session) && !session.owner_before(w);
  });
}

// Ends the present session if `now` is not it, and takes `now` as present if it is new.
void observe(Ui& ui, std::optional<HelperOnThisPc> now) {
  UiState& s = ui.state;
  if (s.present && (!now || now->session != s.present->session)) {
    const HelperOnThisPc ended = std::move(*s.present);
    s.present.reset();
    const auto end = endOf(ended.session->ended(), now.has_value());
    write(ui, [&](auto& history) { finishInHistory(history, recordOf(ended, wallSeconds(), end)); });
    s.followed.push_back(ended.session);
    if (s.followed.size() > 8) s.followed.erase(s.followed.begin());
  }
  if (!s.present && now && !followedBefore(s, now->session)) {
    now->started = wallSeconds();
    // Written now, so that a session is on record however short it is and however the
    // program ends; completed when it ends.
    write(ui, [&](auto& history) { addToHistory(history, recordOf(*now, now->started, sessionEnd::open)); });
    s.present = std::move(now);
  }
}

}  // namespace

Presence presenceOf(const UiState& s) {
  // The frame tells that someone is there: not before the admitted helper has joined.
  if (!s.present || !s.present->session->joined()) return {};
  const HelperOnThisPc& p = *s.present;
  Presence shown{true, p.helper + (p.session->control() ? " bedient deze pc" : " kijkt mee"), ""};
  // Red, the program's accent: the frame stands out from whatever the screen shows.
  shown.colour = palette::accent;
  if (!p.permanent) shown.timeLeft = countdown(p.session->deadline() - Clock::now());
  // The frame lies around what the helper sees; the tick carries a new choice to it.
  if (const auto seen = p.session->seenMonitor()) {
    shown.monitor = rect{seen->x, seen->y, seen->x + seen->width, seen->y + seen->height};
  }
  return shown;
}

void followPresence(Ui& ui) {
  UiState& s = ui.state;
  observe(ui, sessionNow(s));
  Presence shown = presenceOf(s);
  if (shown != s.shownPresence) {
    s.shownPresence = shown;
    ui.window.presence(shown);
  }
}

void notePresence(Ui& ui, HelperOnThisPc seen) {
  const UiState& s = ui.state;
  if (!followedBefore(s, seen.session) && (!s.present || s.present->session != seen.session)) {
    observe(ui, std::move(seen));
  }
  followPresence(ui);
}

void stopPresence(Ui& ui) {
  if (!ui.state.present) return;
  if (ui.state.present->permanent) {
    action(ui, idStopPermanent);
  } else {
    action(ui, idStop);
  }
  followPresence(ui);
}

}  // namespace kolibrant::app
