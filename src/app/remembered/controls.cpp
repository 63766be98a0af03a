/*
 * Creates the controls for permanent access and keeps them in step with the device data.
 * refreshRemembered copies the saved pcs and helpers into the UI state and fills both lists in the
 * same order, so a row number in a list is also the index in the matching vector. selectedSaved
 * and the handlers rely on that, so the vectors and lists must change together.
 */
#include "app/core/ids.h"
#include "app/look/screens.h"
#include "app/look/styles.h"
#include "app/remembered/remembered.h"
#include "trust/vault.h"

namespace kolibrant::app {
namespace {

using namespace styles;

// Creation order is the Tab order; these come after the home screens' controls.
constexpr ControlRow rememberedRows[] = {
    {idDevices, "BUTTON", "Mijn apparaten", bsOwnerDraw, 0},
    {idAccess, "BUTTON", "Vaste toegang", bsOwnerDraw, 0},
    {idBack, "BUTTON", "Terug", bsOwnerDraw, 0},
    {idConnectSaved, "BUTTON", "Verbinden", bsOwnerDraw, 0},
    {idSaveDevice, "BUTTON", "Wijzigingen opslaan", bsOwnerDraw, 0},
    {idForget, "BUTTON", "Vergeten", bsOwnerDraw, 0},
    {idCheckStatus, "BUTTON", "Status controleren", bsOwnerDraw, 0},
    {idSaveSettings, "BUTTON", "Instellingen opslaan", bsOwnerDraw, 0},
    {idNewPairCode, "BUTTON", "Nieuwe koppelcode", bsOwnerDraw, 0},
    {idRevoke, "BUTTON", "Toegang intrekken", bsOwnerDraw, 0},
    {idStopPermanent, "BUTTON", "Verbinding stoppen", bsOwnerDraw, 0},
    {idSaved, "COMBOBOX", "", cbsDropDownList | wsVScroll, 0},
    {idHelpers, "COMBOBOX", "", cbsDropDownList | wsVScroll, 0},
    {idSavedName, "EDIT", "", esAutoHScroll, wsExClientEdge},
    {idSavedAddress, "EDIT", "", esAutoHScroll, wsExClientEdge},
    {idKeepAvailable, "BUTTON", "Deze pc beschikbaar houden voor gekoppelde helpers", bsAutoCheckBox, 0},
    {idAutostart, "BUTTON", "Kolibrant starten na aanmelden bij Windows", bsAutoCheckBox, 0},
    {idHistory, "BUTTON", "Geschiedenis", bsOwnerDraw, 0},
    {idHistoryList, "LISTBOX", "", lbsNoIntegralHeight | wsVScroll, wsExClientEdge},
};

// Passed to limitText for the name and address edit fields.
constexpr int savedNameLimit = 48;
constexpr int savedAddressLimit = 64;

}  // namespace

deviceData snapshotOf(const Ui& ui) {
  // Without a vault the callers get default device data, so they can fill and draw their screens
  // without a check of their own.
  return ui.state.deviceVault ? ui.state.deviceVault->snapshot() : deviceData{};
}

void createRememberedControls(Ui& ui) {
  // The controls must exist before the limits, check marks and texts below are set on them.
  for (const ControlRow& row : rememberedRows) createChild(ui, row);
  ui.controls.limitText(idSavedName, savedNameLimit);
  ui.controls.limitText(idSavedAddress, savedAddressLimit);
  const deviceData data = snapshotOf(ui);
  ui.controls.setChecked(idKeepAvailable, data.Enabled);
  ui.controls.setChecked(idAutostart, data.Startup);
  // The saved address is preselected for one-time sharing too.
  if (!data.BindIP.empty()) ui.controls.setText(idAddress, data.BindIP);
  refreshRemembered(ui);
}

void fillCombo(Ui& ui, int id, const std::vector<std::string>& texts) {
  // Read before clearing, to restore the selection by row number rather than by text. With row 2
  // selected, a refill of three texts keeps row 2, while a refill of two selects row 0. No earlier
  // selection also gives row 0, and an empty list gives -1.
  const int remembered = ui.controls.selection(id);
  ui.controls.clearItems(id);
  for (const std::string& text : texts) ui.controls.addItem(id, text);
  const int count = static_cast<int>(texts.size());
  if (count == 0) {
    ui.controls.select(id, -1);
  } else {
    ui.controls.select(id, remembered >= 0 && remembered < count ? remembered : 0);
  }
}

void refreshRemembered(Ui& ui) {
  const deviceData data = snapshotOf(ui);
  UiState& s = ui.state;
  // A list that is absent from the device data is treated as empty.
  s.savedList = data.Saved.value_or(std::vector<savedDevice>{});
  s.helperList = data.Helpers.value_or(std::vector<trustedHelper>{});
  std::vector<std::string> rows;
  for (const savedDevice& d : s.savedList) rows.push_back(d.Name + " · " + d.ID);
  fillCombo(ui, idSaved, rows);
  rows.clear();
  for (const trustedHelper& h : s.helperList) rows.push_back(h.Name + " · " + (h.Control ? "bedienen" : "meekijken"));
  fillCombo(ui, idHelpers, rows);
  // Comes last, since it reads the selection that the refill may have moved.
  selectSaved(ui);
}

std::optional<savedDevice> selectedSaved(const Ui& ui) {
  const int row = ui.controls.selection(idSaved);
  // Covers both no selection (-1) and a row beyond the vector. The result is a copy, so a caller
  // can edit it without changing savedList.
  if (row < 0 || row >= static_cast<int>(ui.state.savedList.size())) return std::nullopt;
  return ui.state.savedList[static_cast<std::size_t>(row)];
}

void selectSaved(Ui& ui) {
  const auto device = selectedSaved(ui);
  // Without a selected pc both fields are emptied, so they do not keep the data of a removed one.
  ui.controls.setText(idSavedName, device ? device->Name : "");
  ui.controls.setText(idSavedAddress, device ? device->Address : "");
}

}  // namespace kolibrant::app
