/*
 * Creates the child controls of the main window from constant tables and gives them their first
 * contents, fonts and text limits. `createControls` walks the tables in a fixed order, and each
 * row goes through `createChild`, which makes the control and records its id and screen reader
 * role in `Ui`. The remembered screens' controls come last, from their own function.
 */
#include <cstdint>
#include <string_view>

#include "app/core/ids.h"
#include "app/look/accessible.h"
#include "app/look/screens.h"
#include "app/look/styles.h"
#include "app/remembered/remembered.h"

namespace kolibrant::app {
namespace {

using namespace styles;

// Creation order is the Tab order.
constexpr ControlRow comboRows[] = {
    {idAddress, "COMBOBOX", "", cbsDropDown | wsVScroll, 0},
    {idMode, "COMBOBOX", "", cbsDropDownList, 0},
};
// `roleOf` looks at the low four bits of the style; the owner-draw type is not a check box there,
// so these are heard as push buttons.
constexpr ControlRow buttonRows[] = {
    {idShare, "BUTTON", "Scherm delen", bsOwnerDraw, 0},
    {idConnect, "BUTTON", "Verbinden", bsOwnerDraw, 0},
    {idCopy, "BUTTON", "Code kopiëren", bsOwnerDraw, 0},
    {idStop, "BUTTON", "Sessie stoppen", bsOwnerDraw, 0},
    {idAllow, "BUTTON", "Toestaan", bsOwnerDraw, 0},
    {idDeny, "BUTTON", "Weigeren", bsOwnerDraw, 0},
    {idSendText, "BUTTON", "Tekst sturen", bsOwnerDraw, 0},
    {idEnter, "BUTTON", "Enter", bsOwnerDraw, 0},
    {idBackspace, "BUTTON", "Backspace", bsOwnerDraw, 0},
};
// The view screen's bottom row, after the text field's; the scroll bars come last.
constexpr ControlRow viewRows[] = {
    {idSpecialKeys, "BUTTON", "Speciale toetsen…", bsOwnerDraw, 0},
    {idRealSize, "BUTTON", "Ware grootte", bsOwnerDraw, 0},
    {idFullScreen, "BUTTON", "Volledig scherm", bsOwnerDraw, 0},
    {idScrollX, "SCROLLBAR", "", sbsHorizontal, 0},
    {idScrollY, "SCROLLBAR", "", sbsVertical, 0},
};
constexpr ControlRow editRows[] = {
    {idCode, "EDIT", "", esAutoHScroll, wsExClientEdge},
    {idShowCode, "EDIT", "", esAutoHScroll | esReadOnly, wsExClientEdge},
    {idText, "EDIT", "", esAutoHScroll, wsExClientEdge},
};
// Filled once the viewed pc offers more than one monitor.
constexpr ControlRow monitorRow = {idMonitor, "COMBOBOX", "", cbsDropDownList | wsVScroll, 0};

// Selects the first item only if there is one; an empty list is left without a selection.
void fill(Controls& controls, int id, const auto& items) {
  for (const auto& item : items) controls.addItem(id, item);
  if (!std::empty(items)) controls.select(id, 0);
}

}  // namespace

// Recorded only after `create` returns, so a control whose creation throws leaves no id or role
// behind.
void createChild(Ui& ui, int id, std::string_view className, std::string_view text, std::uint32_t style,
                 std::uint32_t exStyle) {
  ui.controls.create(id, className, text, style, exStyle);
  ui.createdIds.push_back(id);
  ui.roles[id] = roleOf(className, style);
}

void createChild(Ui& ui, const ControlRow& row) {
  createChild(ui, row.id, row.className, row.text, row.style, row.exStyle);
}

// A control must exist before it is filled or limited, so those calls follow its row. The mode box
// starts at its first item, "Alleen meekijken", so control of the other pc has to be chosen.
void createControls(Ui& ui) {
  Controls& controls = ui.controls;
  for (const auto& row : comboRows) createChild(ui, row);
  fill(controls, idAddress, ui.state.localAddresses);
  fill(controls, idMode, std::initializer_list<std::string_view>{"Alleen meekijken", "Meekijken en bedienen"});
  for (const auto& row : buttonRows) createChild(ui, row);
  for (const auto& row : editRows) createChild(ui, row);
  controls.setFont(idShowCode, Font::code);
  controls.limitText(idShowCode, 220);
  controls.setFont(idCode, Font::code);
  controls.limitText(idCode, 220);
  controls.limitText(idText, 512);
  createChild(ui, monitorRow);
  for (const auto& row : viewRows) createChild(ui, row);
  // Until this is set, `announceChanges` returns at once, so it neither moves the focus nor
  // announces anything while the controls above are still being made.
  ui.controlsCreated = true;
  createRememberedControls(ui);
}

}  // namespace kolibrant::app
