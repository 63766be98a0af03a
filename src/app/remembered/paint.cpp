/*
 * Draws the texts of the permanent-access screens and passes the history screen on to
 * paintHistory. paintRemembered chooses the painter by the current screen. Each painter reads the
 * client size anew and, on the devices and access screens, uses the same Squeeze as the layout
 * code, so that labels stay with their controls. Nothing here changes the state.
 */
#include <string>

#include "app/look/palette.h"
#include "app/look/screens.h"
#include "app/look/squeeze.h"
#include "app/presence/history.h"
#include "app/remembered/remembered.h"
#include "trust/names.h"
#include "trust/vault.h"

namespace kolibrant::app {

using namespace palette;

namespace {

void paintDevices(Ui& ui, Canvas& c) {
  const int W = ui.state.clientWidth, H = ui.state.clientHeight;
  // The left edge of the second column, equal to the d + 76 of the layout.
  const int right = (W - 132) / 2 + 76;
  const Squeeze up = devicesSqueeze(H);
  // In the compact arrangement the heading is left out altogether, and the labels below still get
  // their own positions.
  if (!up.rearranged(178)) c.label("Mijn apparaten", 56, up(119), W - 112, 42, Font::heading, mainText, 0);
  c.label("Opgeslagen pc", 56, up(178), W - 112, 24, Font::small, secondText, 0);
  c.label("Naam", 56, up(266), 300, 22, Font::small, secondText, 0);
  c.label("Netwerkadres en poort", right, up(266), 340, 22, Font::small, secondText, 0);
  // Starts 20 to the right of the "Status controleren" button, which ends at 276.
  c.label(ui.state.statusLine, 296, up(412), W - 352, 52, Font::body, mainText, flagWrap);
  c.label("Nieuwe pc koppelen: plak de KLP1-koppelcode", 56, up(480), W - 112, 28, Font::strong, mainText, 0);
  c.label("Gebruik dezelfde netwerkverbinding of VPN. Bij een gewijzigd IP-adres kun je het adres hierboven "
          "bijwerken.",
          56, H - 63, W - 280, 52, Font::small, secondText, flagWrap);
}

// This pc's name and device id, as a helper sees them in its list.
std::string thisPc(const Ui& ui) {
  std::string text = snapshotOf(ui).Name + " · ";
  if (ui.state.deviceVault) {
    // If the identity cannot be read, the name is shown without a device id.
    if (auto identity = ui.state.deviceVault->identity()) text += deviceID(identity->fingerprint);
  }
  return text;
}

void paintAccess(Ui& ui, Canvas& c) {
  const int W = ui.state.clientWidth, H = ui.state.clientHeight;
  const int right = (W - 132) / 2 + 76;
  const Squeeze up = accessSqueeze(H);
  // stopBelow must test the same value, 590, as accessRows; otherwise the status text and the stop
  // button would follow different arrangements.
  const bool nameBeside = up.rearranged(206), stopBelow = up.rearranged(590);
  c.label("Vaste toegang tot deze pc", 56, up(112), nameBeside ? 380 : W - 112, 38, Font::heading, mainText, 0);
  if (nameBeside) {
    // The heading is narrowed to end at 436, so the name can start at 452 and run to the right
    // margin.
    c.label(thisPc(ui), 452, up(112) + 5, W - 508, 28, Font::small, secondText, 0);
  } else {
    c.label(thisPc(ui), 56, up(153), W - 112, 28, Font::small, secondText, 0);
  }
  c.label("Netwerkadres (LAN / VPN)", 56, up(285), 340, 24, Font::small, secondText, 0);
  c.label("Rechten voor de nieuwe koppeling", right, up(285), 340, 24, Font::small, secondText, 0);
  c.label("Koppelcode · 15 minuten geldig · eenmalig lokaal bevestigen", 56, up(416), W - 112, 22, Font::small,
          secondText, 0);
  c.label("Helpers met blijvende toegang", 56, up(503), stopBelow ? 340 : W - 112, 26, Font::strong, mainText, 0);
  const std::string status = permanentStatus(ui);
  // An empty status is shown as switched off, so the line is not blank.
  const std::string service = status.empty() ? "Uitgeschakeld" : status;
  if (stopBelow) {
    // The stop row went to the bottom: the status beside "Verbinding stoppen", the
    // service's state beside the helpers' heading.
    c.label(ui.state.statusLine, 312, H - 66, W - 508, 52, Font::small, mainText, flagWrap);
    c.label(service, 412, up(503), W - 468, 26, Font::small, secondText, 0);
  } else {
    // Here the stop button is higher up, so the status can run on to the right margin and the
    // service's state takes the bottom line.
    c.label(ui.state.statusLine, 314, up(590), W - 370, 52, Font::small, mainText, flagWrap);
    c.label(service, 56, H - 57, W - 290, 36, Font::small, secondText, 0);
  }
}

void paintAsk(Ui& ui, Canvas& c) {
  const int W = ui.state.clientWidth;
  c.card(32, 108, W - 64, 350);
  c.label("Vaste toegang toestaan?", 56, 130, W - 112, 40, Font::heading, mainText, 0);
  // The question's text is drawn only while one is pending; without it the card and heading
  // remain.
  if (ui.state.pendingQuestion) {
    c.label(questionText(ui.state), 56, 192, W - 112, 155, Font::body, mainText, flagWrap);
  }
}

}  // namespace

void paintRemembered(Ui& ui, Canvas& canvas) {
  switch (ui.state.screen) {
    case screenDevices: paintDevices(ui, canvas); break;
    case screenAccess: paintAccess(ui, canvas); break;
    case screenAskAccess: paintAsk(ui, canvas); break;
    case screenHistory: paintHistory(ui, canvas); break;
    // Other screens get nothing from here, including the home screen, although the layout code
    // does place two buttons on it.
    default: break;
  }
}

}  // namespace kolibrant::app
