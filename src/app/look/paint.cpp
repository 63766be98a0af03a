/*
 * Draws the client area of the current screen from back to front: the header with its full
 * background, then the screen's cards and texts, then whatever paintRemembered adds. The header,
 * home, share and wait painters only read the state and place no controls. The layout tables
 * position those with the same design coordinates and, on the home screen, the same squeeze, so a
 * position changed here needs the matching change there.
 */
#include <string>

#include "app/core/ids.h"
#include "app/look/palette.h"
#include "app/look/screens.h"
#include "app/look/squeeze.h"
#include "app/remembered/remembered.h"
#include "net/credentials.h"
#include "version.h"

namespace kolibrant::app {

using namespace palette;

namespace {

void paintHeader(Ui& ui, Canvas& c) {
  const int W = ui.state.clientWidth, H = ui.state.clientHeight;
  // Covers the whole client area, slightly past its right and bottom edges, so it has to come
  // before everything else.
  c.box(0, 0, W + 2, H + 2, background);
  c.box(0, 0, W + 2, 75, background);
  c.box(0, 73, W + 2, 3, accent);
  // The icon takes pixels, hence the scaling, while box and label take units.
  c.icon(ui.scale(28), ui.scale(14), ui.scale(46));
  c.label("Kolibrant", 87, 16, 225, 48, Font::brand, white, 0);
  // On the viewing screen the stop button and the monitor list stand in this part of the band.
  if (ui.state.screen != screenView) {
    c.label("Tessaro Studio · " KOLIBRANT_VERSION_SHORT, W - 300, 28, 270, 26, Font::small, secondText, flagRight);
  }
}

void paintHome(Ui& ui, Canvas& c) {
  const int W = ui.state.clientWidth;
  // Margins of 32 at both sides and 20 between the cards make 84: at W = 1000 each card is 458
  // wide and the second runs from 510 to 968.
  const int col = (W - 84) / 2;
  const Squeeze up = homeSqueeze(ui.state.clientHeight);
  // Both edges go through the squeeze, so the card shrinks with the gap inside it: at H = 640 its
  // top moves to 195 and its bottom to 520, a height of 325.
  const int cardTop = up(228), cardHeight = up(228 + 330) - cardTop;
  // Below H = 627 the ordinary gaps no longer suffice, and the headline and tagline are left out.
  if (!up.rearranged(228)) {
    c.label("Jouw pc.", 32, up(108), 180, 48, Font::hero, mainText, 0);
    c.label("Jouw controle.", 213, up(108), W - 245, 48, Font::hero, highlight, 0);
    c.label("Hulp op afstand, op jouw voorwaarden.", 34, up(167), W - 68, 28, Font::body, secondText, 0);
  }
  c.card(32, cardTop, col, cardHeight);
  c.card(col + 52, cardTop, col, cardHeight);
  c.box(33, up(229), col - 2, 3, accent);
  c.box(col + 53, up(229), col - 2, 3, accent);
  c.label("Hulp ontvangen", 56, up(251), col - 48, 37, Font::heading, mainText, 0);
  c.label("Netwerkadres van deze pc", 56, up(306), col - 48, 23, Font::small, secondText, 0);
  c.label("Toegang voor de helper", 56, up(385), col - 48, 23, Font::small, secondText, 0);
  c.label("Hulp geven", col + 76, up(251), col - 48, 37, Font::heading, mainText, 0);
  c.label("Sessie- of koppelcode van de andere pc", col + 76, up(306), col - 48, 23, Font::small, secondText, 0);
  c.label("Plak de volledige code. De andere persoon krijgt daarna een verzoek om je toe te laten.", col + 76,
          up(387), col - 48, 88, Font::body, secondText, flagWrap);
  c.label(ui.state.statusLine, 34, up(642), W - 68, 48, Font::body, secondText, flagWrap);
}

void paintShare(Ui& ui, Canvas& c) {
  const UiState& s = ui.state;
  const int W = s.clientWidth, H = s.clientHeight;
  c.card(32, 108, W - 64, 303);
  c.label(s.connected ? "Je scherm wordt gedeeld" : "Je scherm delen", 56, 128, W - 114, 40, Font::heading, mainText, 0);
  if (!s.connected) {
    c.label("Geef deze eenmalige code aan je helper.", 56, 171, W - 114, 26, Font::body, secondText, 0);
  } else if (s.activeHost) {
    c.label(s.activeHost->control() ? "De helper mag meekijken en je pc bedienen." : "De helper kan je scherm bekijken.",
            56, 179, W - 114, 40, Font::body, secondText, flagWrap);
  }
  if (!s.connected) {
    // Under the code, in the hint style: callers who pose as helpers ask for exactly this code.
    c.label("Geef deze code alleen aan iemand die je kent en vertrouwt.", 56, 241, W - 112, 21, Font::small,
            secondText, flagEllipsis);
  }
  c.box(56, 264, W - 112, 1, divider);
  // A waiting question takes the place of the status line, above the buttons that answer it.
  const std::string message = s.pendingQuestion ? questionText(s) : s.statusLine;
  c.label(message, 56, 285, W - 112, 50, Font::strong, mainText, flagWrap);
  if (s.activeHost) {
    const auto left = s.activeHost->deadline() - Clock::now();
    c.label("Resterende tijd  " + countdown(left), 32, H - 56, W - 300, 35, Font::body, secondText, 0);
  }
}

void paintWait(Ui& ui, Canvas& c) {
  const int W = ui.state.clientWidth;
  c.card(32, 108, W - 64, 204);
  c.label("Verbinding aanvragen", 56, 138, W - 112, 46, Font::heading, mainText, 0);
  c.label(ui.state.statusLine, 56, 203, W - 112, 75, Font::body, secondText, flagWrap);
}

}  // namespace

std::string questionText(const UiState& s) {
  if (!s.pendingQuestion) return "";
  if (s.screen == screenAskAccess) return s.pendingQuestion->peer;  // the service words the whole question
  return "Verbindingsverzoek van " + s.pendingQuestion->peer + ". Wil je deze helper toelaten?";
}

void paint(Ui& ui, Canvas& canvas) {
  paintHeader(ui, canvas);
  switch (ui.state.screen) {
    case screenHome: paintHome(ui, canvas); break;
    case screenShare: paintShare(ui, canvas); break;
    case screenWait: paintWait(ui, canvas); break;
    case screenView:
      // A false result skips paintRemembered too, so nothing more is drawn in this paint.
      if (!paintView(ui, canvas)) return;
      break;
    default: break;
  }
  paintRemembered(ui, canvas);
}

}  // namespace kolibrant::app
