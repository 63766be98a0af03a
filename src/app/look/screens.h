#pragma once

// The home and session screens: their controls, layout tables and painting.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ports.h"
#include "app/core/ui.h"

namespace kolibrant::app {

// Creates one child control and records it, so that `layout` hides it on the screens
// that do not place it.
void createChild(Ui& ui, int id, std::string_view className, std::string_view text, std::uint32_t style,
                 std::uint32_t exStyle);
// One row of a creation table.
struct ControlRow {
  int id;
  std::string_view className;
  std::string_view text;
  std::uint32_t style;
  std::uint32_t exStyle;
};
void createChild(Ui& ui, const ControlRow& row);
// Creates the controls of the home and session screens in their order (the Tab order),
// then those of the permanent-access screens.
void createControls(Ui& ui);
// Places the controls of the current screen, hides every other control, invalidates.
void layout(Ui& ui);
// Draws the whole client area of the current screen.
void paint(Ui& ui, Canvas& canvas);

// The viewing screen's content below the header; false when the paint ends early (a
// frame that would be smaller than a pixel).
bool paintView(Ui& ui, Canvas& canvas);

// Whether the viewing screen shows the list of the viewed pc's monitors.
bool choosesMonitor(const UiState& state);

// One row of a layout table: a control and its rectangle in units.
struct Placement {
  int id;
  int x, y, w, h;
};
// The rows of the current screen for the client size in the state.
std::vector<Placement> placements(const UiState& state);
// Where a row's control goes, in client pixels: position and size scaled apart, as
// MoveWindow takes them.
rect pixelsOf(const Ui& ui, const Placement& row);
// Whether the current screen shows the control `id`.
bool shownNow(const UiState& state, int id);
// The question the share or pairing screen asks now; empty without one.
std::string questionText(const UiState& state);
// Places the rows' controls in pixels and records their ids.
void placeRows(Ui& ui, const std::vector<Placement>& rows, std::set<int>& placed);
// The permanent-access rows of the current screen (the home screen's two extra buttons,
// the devices, access and question screens).
std::vector<Placement> rememberedPlacements(const UiState& state);

// Where a frame of fw x fh pixels is drawn inside the frame area of `areaUnits`
// (x, y, w, h in units), centred and keeping its proportions; all zero when it would be
// smaller than one pixel.
rect fitFrame(const Ui& ui, int fw, int fh, int x, int y, int w, int h);

// Where the view screen puts the picture in its mode: the area it may fill (units) and,
// at real size, whether it needs scroll bars (which the area then leaves room for).
struct ViewPlace {
  int x = 0, y = 0, w = 0, h = 0;
  bool scrollX = false, scrollY = false;
};
ViewPlace viewPlace(const Ui& ui);
// The rows of the real size's scroll bars that the picture needs now.
std::vector<Placement> scrollBarRows(const Ui& ui);
// Where the picture is drawn and the part of that which shows, in client pixels; all
// zero without a picture. At real size it holds the scroll position to the picture.
struct PictureRects {
  rect drawn, shown;
};
PictureRects pictureRects(Ui& ui);

}  // namespace kolibrant::app
