#include <algorithm>
#include <set>
#include <vector>

#include "app/core/ids.h"
#include "app/look/screens.h"
#include "app/look/squeeze.h"
#include "app/one_time/flows.h"
#include "app/presence/presence.h"
#include "app/remembered/remembered.h"

namespace kolibrant::app {
namespace {

using Rows = std::vector<Placement>;

Rows homeRows(int W, int H) {
  const int col = (W - 84) / 2;
  const Squeeze up = homeSqueeze(H);
  return {
      {idAddress, 56, up(334), col - 48, 148},  // heights of the two boxes include their lists
      {idMode, 56, up(413), col - 48, 134},
      {idShare, 56, up(489), col - 48, 42},
      {idCode, col + 76, up(334), col - 48, 36},
      {idConnect, col + 76, up(489), col - 48, 42},
  };
}

Rows shareRows(const UiState& s, int W, int H) {
  Rows rows;
  if (!s.connected) {
    rows.push_back({idShowCode, 56, 202, W - 324, 36});
    rows.push_back({idCopy, W - 252, 200, 196, 40});
  }
  if (s.pendingQuestion) {
    rows.push_back({idAllow, 56, 343, 153, 40});
    rows.push_back({idDeny, 221, 343, 128, 40});
  }
  rows.push_back({idStop, W - 224, H - 66, 192, 40});
  return rows;
}

Rows waitRows(int W, int H) { return {{idStop, W - 224, H - 66, 192, 40}}; }

Rows viewRows(const UiState& s, int W, int H) {
  if (s.viewMode == ViewMode::full) return {};  // the picture fills the screen; Esc or F11 leaves it
  Rows rows{{idStop, W - 205, 18, 174, 38}};  // in the header band
  if (choosesMonitor(s)) rows.push_back({idMonitor, W - 437, 20, 220, 160});  // the height includes its list
  if (directControl(s)) {
    rows.push_back({idSpecialKeys, 32, H - 56, 190, 34});
  } else if (s.activeViewer && s.activeViewer->control()) {
    rows.push_back({idText, 32, H - 56, W - 753, 34});
    rows.push_back({idSendText, W - 710, H - 56, 135, 34});
    rows.push_back({idEnter, W - 564, H - 56, 78, 34});
    rows.push_back({idBackspace, W - 475, H - 56, 123, 34});
  }
  rows.push_back({idRealSize, W - 340, H - 56, 147, 34});
  rows.push_back({idFullScreen, W - 182, H - 56, 150, 34});
  return rows;
}

}  // namespace

std::vector<Placement> placements(const UiState& s) {
  const int W = s.clientWidth, H = s.clientHeight;
  switch (s.screen) {
    case screenHome: return homeRows(W, H);
    case screenShare: return shareRows(s, W, H);
    case screenWait: return waitRows(W, H);
    case screenView: return viewRows(s, W, H);
    default: return {};  // the permanent-access screens place only their own controls
  }
}

rect pixelsOf(const Ui& ui, const Placement& row) {
  const int x = ui.scale(row.x), y = ui.scale(row.y);
  return rect{x, y, x + ui.scale(row.w), y + ui.scale(row.h)};
}

bool shownNow(const UiState& state, int id) {
  const auto here = [id](const Placement& row) { return row.id == id; };
  return std::ranges::any_of(placements(state), here) || std::ranges::any_of(rememberedPlacements(state), here);
}

void placeRows(Ui& ui, const std::vector<Placement>& rows, std::set<int>& placed) {
  for (const Placement& p : rows) {
    ui.controls.place(p.id, pixelsOf(ui, p));
    placed.insert(p.id);
  }
}

namespace {

// The real size's scroll bars follow the picture's size and the scroll position.
void placeScrollBars(Ui& ui, std::set<int>& placed) {
  const auto rows = scrollBarRows(ui);
  if (rows.empty()) return;
  const auto [drawn, shown] = pictureRects(ui);  // also holds the scroll position to the picture
  const UiState& s = ui.state;
  for (const Placement& row : rows) {
    const bool across = row.id == idScrollX;
    const int range = across ? s.lastFrame->w : s.lastFrame->h;
    const int page = across ? shown.R - shown.L : shown.B - shown.T;
    ui.controls.setScroll(row.id, range, page, across ? s.scroll.X : s.scroll.Y);
  }
  placeRows(ui, rows, placed);
}

}  // namespace

void layout(Ui& ui) {
  if (!ui.controlsCreated) return;
  // Read before hiding: Windows hands the focus of a hidden control to the main window.
  const int focused = ui.controls.focusedControl();
  std::set<int> placed;
  placeRows(ui, placements(ui.state), placed);
  if (ui.state.screen == screenView) placeScrollBars(ui, placed);
  layoutRemembered(ui, placed);
  for (int id : ui.createdIds) {
    if (!placed.contains(id)) ui.controls.hide(id);
  }
  // The focus never stays on a control that went away: it goes to the screen's first one
  // in Tab order.
  if (focused != 0 && !placed.contains(focused)) {
    const auto first = std::ranges::find_if(ui.createdIds, [&placed](int id) { return placed.contains(id); });
    if (first != ui.createdIds.end()) ui.controls.focus(*first);
  }
  const Screen screen = ui.state.screen;
  *ui.sessionBusy = screen == screenShare || screen == screenWait || screen == screenView;
  followPresence(ui);
  ui.repaint();
}

}  // namespace kolibrant::app
