// How the view screen shows the viewed pc, and keeping the helper's choice for the next
// session.

#include "app/look/screens.h"
#include "app/one_time/flows.h"

namespace kolibrant::app {
namespace {

std::string_view storedName(ViewMode mode) {
  switch (mode) {
    case ViewMode::real: return "real";
    case ViewMode::full: return "full";
    case ViewMode::fit: break;
  }
  return "";
}

// A choice that cannot be kept costs nothing but the next session's default.
void keep(Ui& ui, ViewMode mode) {
  if (!ui.state.deviceVault) return;
  (void)ui.state.deviceVault->update([mode](deviceData& d) -> Status {
    d.View = std::string(storedName(mode));
    return {};
  });
}

// Shows the picture in `mode`, keeps the choice and lays the screen out again.
void show(Ui& ui, ViewMode mode, bool remember) {
  UiState& s = ui.state;
  const ViewMode was = s.viewMode;
  if (mode == ViewMode::full && was != ViewMode::full) s.beforeFull = was;
  s.viewMode = mode;
  if ((was == ViewMode::full) != (mode == ViewMode::full)) ui.window.fullScreen(mode == ViewMode::full);
  ui.controls.setText(idRealSize, mode == ViewMode::real ? "Passend maken" : "Ware grootte");
  if (remember) keep(ui, mode);
  layout(ui);
}

}  // namespace

void beginViewMode(Ui& ui) {
  ViewMode mode = ViewMode::fit;
  if (ui.state.deviceVault) {
    ui.state.deviceVault->read([&mode](const deviceData& d) {
      if (d.View == "real") mode = ViewMode::real;
      if (d.View == "full") mode = ViewMode::full;
    });
  }
  ui.state.viewMode = ViewMode::fit;
  ui.state.beforeFull = ViewMode::fit;
  ui.state.scroll = {};
  show(ui, mode, false);
}

void endViewMode(Ui& ui) {
  if (ui.state.viewMode == ViewMode::full) ui.window.fullScreen(false);
  ui.state.viewMode = ViewMode::fit;
  ui.controls.setText(idRealSize, "Ware grootte");
}

void switchRealSize(Ui& ui) {
  if (ui.state.screen != screenView) return;
  show(ui, ui.state.viewMode == ViewMode::real ? ViewMode::fit : ViewMode::real, true);
}

void switchFullScreen(Ui& ui) {
  if (ui.state.screen != screenView) return;
  const UiState& s = ui.state;
  show(ui, s.viewMode == ViewMode::full ? s.beforeFull : ViewMode::full, true);
}

void scrolled(Ui& ui, int id, int position) {
  UiState& s = ui.state;
  if (s.screen != screenView || s.viewMode != ViewMode::real) return;
  if (id == idScrollX) s.scroll.X = position;
  if (id == idScrollY) s.scroll.Y = position;
  layout(ui);  // holds the position to the picture and moves the bar's thumb
}

}  // namespace kolibrant::app
