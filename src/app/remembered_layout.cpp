/*
 * Chooses the control positions for the home screen's two extra buttons and for the devices,
 * access and question screens. The screen in the state selects a table of rows, computed from the
 * client size alone; layoutRemembered hands them to placeRows together with `placed`. Any other
 * screen gives an empty table.
 */
#include <set>
#include <vector>

#include "app/ids.h"
#include "app/remembered.h"
#include "app/screens.h"

namespace kolibrant::app {
namespace {

using Rows = std::vector<Placement>;

Rows homeRows(int e) {
  return {
      {idDevices, 32, 576, e, 42},
      {idAccess, e + 52, 576, e, 42},
  };
}

Rows devicesRows(int W, int H, int d) {
  return {
      {idSaved, 56, 207, W - 112, 180},  // the heights of the lists include their opened list
      {idSavedName, 56, 294, d, 36},
      {idSavedAddress, d + 76, 294, d, 36},
      {idConnectSaved, 56, 355, 175, 40},
      {idSaveDevice, 247, 355, 220, 40},
      {idForget, 483, 355, 140, 40},
      {idCheckStatus, 56, 413, 220, 40},
      {idCode, 56, 517, W - 112, 36},
      {idConnect, 56, 570, 190, 40},
      {idBack, W - 180, H - 60, 148, 40},
  };
}

// Rows of two keep the right margin of 56: the code field ends at W - 268, and Copy runs from W -
// 252 to W - 56.
Rows accessRows(int W, int H, int d) {
  return {
      {idKeepAvailable, 56, 206, W - 112, 32},
      {idAutostart, 56, 244, W - 112, 32},
      {idAddress, 56, 316, d, 160},
      {idMode, d + 76, 316, d, 140},
      {idSaveSettings, 56, 366, 220, 40},
      {idNewPairCode, 292, 366, 220, 40},
      {idShowCode, 56, 444, W - 324, 36},
      {idCopy, W - 252, 442, 196, 40},
      {idHelpers, 56, 535, W - 342, 140},
      {idRevoke, W - 268, 533, 212, 40},
      {idStopPermanent, 56, 594, 240, 40},
      {idBack, W - 180, H - 60, 148, 40},
  };
}

Rows askRows() {
  return {
      {idAllow, 56, 378, 190, 44},
      {idDeny, 262, 378, 190, 44},
  };
}

}  // namespace

std::vector<Placement> rememberedPlacements(const UiState& s) {
  const int W = s.clientWidth, H = s.clientHeight;
  // Two equal columns with 20 between them: d leaves margins of 56, e margins of 32. With W =
  // 1000, d is 434 and the second column runs from 510 to 944.
  const int d = (W - 132) / 2, e = (W - 84) / 2;
  switch (s.screen) {
    case screenHome: return homeRows(e);
    case screenDevices: return devicesRows(W, H, d);
    case screenAccess: return accessRows(W, H, d);
    case screenAskAccess: return askRows();
    default: return {};
  }
}

void layoutRemembered(Ui& ui, std::set<int>& placed) { placeRows(ui, rememberedPlacements(ui.state), placed); }

}  // namespace kolibrant::app
