/*
 * Works out where the controls go on the home, devices, access, consent and history screens.
 * rememberedPlacements picks the rows for the current screen from the client size, and
 * layoutRemembered passes them to placeRows. Vertical positions go through a Squeeze made from the
 * window height, which also tells when rows take another arrangement. The painting code repeats
 * the same positions and conditions for its labels, so both must change together.
 */
#include <set>
#include <vector>

#include "app/core/ids.h"
#include "app/look/screens.h"
#include "app/look/squeeze.h"
#include "app/remembered/remembered.h"

namespace kolibrant::app {
namespace {

using Rows = std::vector<Placement>;

Rows homeRows(int H, int e) {
  const Squeeze up = homeSqueeze(H);
  return {
      {idDevices, 32, up(576), e, 42},
      {idAccess, e + 52, up(576), e, 42},
  };
}

Rows devicesRows(int W, int H, int d) {
  const Squeeze up = devicesSqueeze(H);
  // When rearranged, the code field ends at W - 262 and the connect button beside it starts at W -
  // 246, a gap of 16.
  return {
      {idSaved, 56, up(207), W - 112, 180},  // the heights of the lists include their opened list
      {idSavedName, 56, up(294), d, 36},
      {idSavedAddress, d + 76, up(294), d, 36},
      {idConnectSaved, 56, up(355), 175, 40},
      {idSaveDevice, 247, up(355), 220, 40},
      {idForget, 483, up(355), 140, 40},
      {idCheckStatus, 56, up(413), 220, 40},
      up.rearranged(570) ? Placement{idCode, 56, up(517), W - 318, 36} : Placement{idCode, 56, up(517), W - 112, 36},
      up.rearranged(570) ? Placement{idConnect, W - 246, up(570) - 2, 190, 40} : Placement{idConnect, 56, up(570), 190, 40},
      {idBack, W - 180, H - 60, 148, 40},
  };
}

Rows accessRows(int W, int H, int d) {
  const Squeeze up = accessSqueeze(H);
  // Compact rows (see accessSqueeze); the helpers' row then keeps a place free for one
  // more button between the list and "Toegang intrekken".
  const bool sideBySide = up.rearranged(244), stopBelow = up.rearranged(590);
  // Side by side, the two check boxes take one column each; otherwise both span the full width.
  return {
      {idKeepAvailable, 56, up(206), sideBySide ? d : W - 112, 32},
      sideBySide ? Placement{idAutostart, d + 76, up(244), d, 32} : Placement{idAutostart, 56, up(244), W - 112, 32},
      {idAddress, 56, up(316), d, 160},
      {idMode, d + 76, up(316), d, 140},
      {idSaveSettings, 56, up(366), 220, 40},
      {idNewPairCode, 292, up(366), 220, 40},
      {idHistory, W - 216, up(366), 160, 40},
      {idShowCode, 56, up(444), W - 324, 36},
      {idCopy, W - 252, up(442), 196, 40},
      {idHelpers, 56, up(535), stopBelow ? W - 538 : W - 342, 140},
      {idRevoke, W - 268, up(533), 212, 40},
      stopBelow ? Placement{idStopPermanent, 56, H - 60, 240, 40} : Placement{idStopPermanent, 56, up(594), 240, 40},
      {idBack, W - 180, H - 60, 148, 40},
  };
}

Rows historyRows(int W, int H) {
  return {
      {idHistoryList, 56, 178, W - 112, H - 178 - 76},
      {idBack, W - 180, H - 60, 148, 40},
  };
}

Rows askRows() {
  // Fixed positions, inside the card that paintAsk draws from 108 to 458.
  return {
      {idAllow, 56, 378, 190, 44},
      {idDeny, 262, 378, 190, 44},
  };
}

}  // namespace

std::vector<Placement> rememberedPlacements(const UiState& s) {
  const int W = s.clientWidth, H = s.clientHeight;
  // Both split the width into two columns 20 apart, d with margins of 56 and e with margins of 32.
  // At W = 832, d is 350, giving columns at 56–406 and 426–776.
  const int d = (W - 132) / 2, e = (W - 84) / 2;
  switch (s.screen) {
    case screenHome: return homeRows(H, e);
    case screenDevices: return devicesRows(W, H, d);
    case screenAccess: return accessRows(W, H, d);
    case screenAskAccess: return askRows();
    case screenHistory: return historyRows(W, H);
    default: return {};
  }
}

void layoutRemembered(Ui& ui, std::set<int>& placed) { placeRows(ui, rememberedPlacements(ui.state), placed); }

}  // namespace kolibrant::app
