#include "app/presence/presence.h"

#include <chrono>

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

// The joined session as the screens see it now, if any.
std::optional<HelperOnThisPc> joinedNow(const UiState& s) {
  if (s.activeHost && s.connected && !s.activeHost->closed()) {
    return HelperOnThisPc{s.activeHost, s.activeHost->peer(), false, 0};
  }
  if (s.permanent) {
    auto current = s.permanent->current();
    if (current.running) return HelperOnThisPc{std::move(current.running), std::move(current.helper), true, 0};
  }
  return std::nullopt;
}

std::string_view endOf(HostEnd ended) {
  switch (ended) {
    case HostEnd::helperLeft: return sessionEnd::left;
    case HostEnd::timeUp: return sessionEnd::limit;
    case HostEnd::unreachable: return sessionEnd::lost;
    // A session that is no longer followed while its host still runs was replaced here.
    case HostEnd::running:
    case HostEnd::stoppedHere: break;
  }
  return sessionEnd::stopped;
}

// The history is the owner's record, not their access: a write that fails loses this
// one entry and nothing else, and the session's own messages stay on the screen.
void record(Ui& ui, const HelperOnThisPc& ended) {
  if (!ui.state.deviceVault) return;
  sessionRecord entry{ended.started, wallSeconds(), ended.helper, ended.permanent, ended.session->control(),
                      std::string(endOf(ended.session->ended()))};
  (void)ui.state.deviceVault->update([&](deviceData& d) -> Status {
    addToHistory(d.History, entry);
    return {};
  });
}

}  // namespace

Presence presenceOf(const UiState& s) {
  if (!s.present) return {};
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
  auto now = joinedNow(s);
  if (s.present && (!now || now->session != s.present->session)) {
    const HelperOnThisPc ended = std::move(*s.present);
    s.present.reset();
    record(ui, ended);
  }
  if (!s.present && now) {
    now->started = wallSeconds();
    s.present = std::move(now);
  }
  Presence shown = presenceOf(s);
  if (shown != s.shownPresence) {
    s.shownPresence = shown;
    ui.window.presence(shown);
  }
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
