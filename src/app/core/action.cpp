/*
 * Turns commands and the Enter and Escape keys into calls on the flows. A command id goes to
 * rememberedAction first and, when not taken there, to the handlers table; an id in neither does
 * nothing. The key functions translate a key into a command id and send it through the same
 * action, so a key and a click take one path, and their result says whether the key was used up.
 */
#include <utility>

#include "app/look/screens.h"
#include "app/one_time/flows.h"
#include "app/presence/presence.h"
#include "app/remembered/remembered.h"

namespace kolibrant::app {
namespace {

void share(Ui& ui) {
  if (ui.state.screen == screenHome) beginShare(ui);
}

void connect(Ui& ui) {
  if (ui.state.screen == screenHome || ui.state.screen == screenDevices) beginConnect(ui);
}

void copyCode(Ui& ui) {
  ui.controls.copyAll(idShowCode);
  ui.state.statusLine = "Code gekopieerd. Deel deze met de bedoelde helper.";
  ui.repaint();
}

void stop(Ui& ui) { toHome(ui, "Sessie gestopt."); }

void answer(Ui& ui, bool allow) {
  const auto& asked = ui.state.pendingQuestion;
  if (!asked) return;
  // An access question gets its answer straight into its slot, where a yes counts only while the
  // question's context still runs; on other screens answerQuestion takes over.
  if (ui.state.screen == screenAskAccess) {
    // The access screen's owner restores the screen; a second click is dropped by the slot.
    asked->response->put(allow && !asked->ctx.done());
    return;
  }
  answerQuestion(ui, allow);
}

void allow(Ui& ui) { answer(ui, true); }
void deny(Ui& ui) { answer(ui, false); }

void sendText(Ui& ui) {
  const std::string text = ui.controls.text(idText);
  if (text.empty()) return;
  queue(ui, "text", text, 0, 0);
  ui.controls.setText(idText, "");
}

void enter(Ui& ui) { queue(ui, "enter", "", 0, 0); }
void backspace(Ui& ui) { queue(ui, "backspace", "", 0, 0); }

constexpr std::pair<int, void (*)(Ui&)> handlers[] = {
    {idShare, share},  {idConnect, connect},   {idCopy, copyCode}, {idStop, stop},           {idAllow, allow},
    {idDeny, deny},    {idSendText, sendText}, {idEnter, enter},   {idBackspace, backspace},
    {idStopPresence, stopPresence}, {idRealSize, switchRealSize}, {idFullScreen, switchFullScreen},
    {idSpecialKeys, specialKeys},
};

}  // namespace

void action(Ui& ui, int id) {
  if (rememberedAction(ui, id)) return;
  for (const auto& [handled, handler] : handlers) {
    if (handled == id) {
      handler(ui);
      return;
    }
  }
}

bool enterPressed(Ui& ui, int focusedId) {
  const Screen screen = ui.state.screen;
  if (focusedId == idCode && (screen == screenHome || screen == screenDevices)) {
    action(ui, idConnect);
    return true;
  }
  if (focusedId == idText && screen == screenView) {
    action(ui, idSendText);
    return true;
  }
  // Owner-drawn buttons take Space themselves, but Enter only inside a dialog.
  const auto role = ui.roles.find(focusedId);
  // A button counts only while the current screen shows it, so focus left on a hidden one triggers
  // nothing.
  if (role != ui.roles.end() && role->second == Role::pushButton && shownNow(ui.state, focusedId)) {
    action(ui, focusedId);
    return true;
  }
  return false;
}

bool escapePressed(Ui& ui) {
  // The order matters: where both are shown, Escape goes back and does not deny.
  for (int id : {idBack, idDeny}) {
    if (shownNow(ui.state, id)) {
      action(ui, id);
      return true;
    }
  }
  return false;
}

}  // namespace kolibrant::app
