// The devices, access and question screens: their controls, lists, layout tables,
// painting and the once-a-second housekeeping, checked against the recorded commands.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "app/harness.h"
#include "app/look/screens.h"
#include "app/one_time/flows.h"
#include "app/remembered/remembered.h"
#include "trust/names.h"
#include "trust/permanent_client.h"
#include "trust/vault.h"

namespace kolibrant::apptest {
namespace {

using Bench = ScreenBench;

void enableOnLoopback(deviceData& d) {
  d.Enabled = true;
  d.BindIP = "127.0.0.1";
}

// Numbers start at 1, so row 0 of a list filled from this is "Pc 1" and savedDevices(3) ends with
// "Pc 3" on row 2.
std::vector<savedDevice> savedDevices(int count) {
  std::vector<savedDevice> list;
  for (int n = 1; n <= count; ++n) list.push_back(trusttest::savedNumber(n));
  return list;
}

TEST(PermanentScreens, ControlsInTheirOrderWithClassesStylesAndLimits) {
  Bench b([](deviceData& d) {
    d.Enabled = true;
    d.Startup = true;
    d.BindIP = "100.64.0.2";
  });
  struct Row {
    int id;
    std::string className, text;
    std::uint32_t style, exStyle;
  };
  // The rows stand in order of creation, which is not the order of the ids: the combo boxes 204
  // and 215 come after button 217. Moving a row changes what the order check below expects.
  const Row rows[] = {
      {201, "BUTTON", "Mijn apparaten", 0x000B, 0},
      {202, "BUTTON", "Vaste toegang", 0x000B, 0},
      {203, "BUTTON", "Terug", 0x000B, 0},
      {207, "BUTTON", "Verbinden", 0x000B, 0},
      {208, "BUTTON", "Wijzigingen opslaan", 0x000B, 0},
      {209, "BUTTON", "Vergeten", 0x000B, 0},
      {210, "BUTTON", "Status controleren", 0x000B, 0},
      {213, "BUTTON", "Instellingen opslaan", 0x000B, 0},
      {214, "BUTTON", "Nieuwe koppelcode", 0x000B, 0},
      {216, "BUTTON", "Toegang intrekken", 0x000B, 0},
      {217, "BUTTON", "Verbinding stoppen", 0x000B, 0},
      {204, "COMBOBOX", "", 0x00200003, 0},
      {215, "COMBOBOX", "", 0x00200003, 0},
      {205, "EDIT", "", 0x0080, 0x200},
      {206, "EDIT", "", 0x0080, 0x200},
      {211, "BUTTON", "Deze pc beschikbaar houden voor gekoppelde helpers", 0x0003, 0},
      {212, "BUTTON", "Kolibrant starten na aanmelden bij Windows", 0x0003, 0},
      {218, "BUTTON", "Geschiedenis", 0x000B, 0},
      {219, "LISTBOX", "", 0x00200100, 0x200},
  };
  std::vector<int> expectedOrder;
  for (const Row& r : rows) {
    expectedOrder.push_back(r.id);
    const ControlRecord& c = b.controls[r.id];
    EXPECT_EQ(c.className, r.className) << r.id;
    EXPECT_EQ(c.style, r.style) << r.id;
    EXPECT_EQ(c.exStyle, r.exStyle) << r.id;
    // Only buttons have a fixed caption. Combo boxes, edit fields and the list box hold content,
    // so the empty text in their rows is not compared.
    if (r.className == "BUTTON") {
      EXPECT_EQ(c.text, r.text) << r.id;
    }
  }
  // Takes the last 19 ids created, one for each row above, so controls made earlier for other
  // screens do not matter. A control created after these would shift the slice and fail the
  // comparison.
  const std::vector<int> created(b.controls.order.end() - static_cast<std::ptrdiff_t>(expectedOrder.size()), b.controls.order.end());
  EXPECT_EQ(created, expectedOrder);
  EXPECT_EQ(b.controls[idSavedName].limit, 48);
  EXPECT_EQ(b.controls[idSavedAddress].limit, 64);
  EXPECT_TRUE(b.controls.checked(idKeepAvailable));
  EXPECT_TRUE(b.controls.checked(idAutostart));
  EXPECT_EQ(b.controls.text(idAddress), "100.64.0.2");  // preselected for one-time sharing too

  // The contrast to the bench above: with default data both boxes must be clear, so the earlier
  // checks cannot pass just because the boxes are ticked on every start.
  Bench plain;
  EXPECT_FALSE(plain.controls.checked(idKeepAvailable));
  EXPECT_FALSE(plain.controls.checked(idAutostart));
  EXPECT_EQ(plain.controls.text(idAddress), "127.0.0.1");  // an empty stored address changes nothing
}

// Where one control must stand on one screen. The rectangle holds left, top, right and bottom
// edges, so the cases write the last two as x + w and y + h. An id may occur under several
// screens, as idBack does.
struct PlaceCase {
  Screen screen;
  int id;
  rect expected;  // pixels at 96 dpi = units; W = 960, H = 700, d = 414, e = 438
};

TEST(PermanentScreens, LayoutTables) {
  // The columns follow from the width of 960. A margin of 56 on both sides leaves 848; two columns
  // with a gap of 20 are (848 - 20) / 2 = 414 wide, and the second starts at 56 + 414 + 20 = 490.
  // On the home screen the margin is 32: (896 - 20) / 2 = 438, and 32 + 438 + 20 is 490 again.
  const PlaceCase cases[] = {
      {screenHome, idDevices, {32, 576, 32 + 438, 576 + 42}},
      {screenHome, idAccess, {490, 576, 490 + 438, 576 + 42}},
      {screenDevices, idSaved, {56, 207, 56 + 848, 207 + 180}},
      {screenDevices, idSavedName, {56, 294, 56 + 414, 294 + 36}},
      {screenDevices, idSavedAddress, {490, 294, 490 + 414, 294 + 36}},
      {screenDevices, idConnectSaved, {56, 355, 56 + 175, 355 + 40}},
      {screenDevices, idSaveDevice, {247, 355, 247 + 220, 355 + 40}},
      {screenDevices, idForget, {483, 355, 483 + 140, 355 + 40}},
      {screenDevices, idCheckStatus, {56, 413, 56 + 220, 413 + 40}},
      {screenDevices, idCode, {56, 517, 56 + 848, 517 + 36}},
      {screenDevices, idConnect, {56, 570, 56 + 190, 570 + 40}},
      {screenDevices, idBack, {780, 640, 780 + 148, 640 + 40}},
      {screenAccess, idKeepAvailable, {56, 206, 56 + 848, 206 + 32}},
      {screenAccess, idAutostart, {56, 244, 56 + 848, 244 + 32}},
      {screenAccess, idAddress, {56, 316, 56 + 414, 316 + 160}},
      {screenAccess, idMode, {490, 316, 490 + 414, 316 + 140}},
      {screenAccess, idSaveSettings, {56, 366, 56 + 220, 366 + 40}},
      {screenAccess, idNewPairCode, {292, 366, 292 + 220, 366 + 40}},
      {screenAccess, idShowCode, {56, 444, 56 + 636, 444 + 36}},
      {screenAccess, idCopy, {708, 442, 708 + 196, 442 + 40}},
      {screenAccess, idHelpers, {56, 535, 56 + 618, 535 + 140}},
      {screenAccess, idRevoke, {692, 533, 692 + 212, 533 + 40}},
      // At 700 units the status line's box (590, 52 high) would reach 2 units into Terug at
      // H - 60: the row of the stop button and the status line moves up by those 2.
      {screenAccess, idStopPermanent, {56, 592, 56 + 240, 592 + 40}},
      {screenAccess, idBack, {780, 640, 780 + 148, 640 + 40}},
      {screenAskAccess, idAllow, {56, 378, 56 + 190, 378 + 44}},
      {screenAskAccess, idDeny, {262, 378, 262 + 190, 378 + 44}},
  };
  Bench b;
  for (const PlaceCase& c : cases) {
    // The screen has to be shown before each check, because visibility and position are compared
    // as they stand for the screen now in front.
    b.show(c.screen);
    EXPECT_TRUE(b.controls.visible(c.id)) << c.screen << " " << c.id;
    EXPECT_EQ(b.controls[c.id].placed, c.expected) << c.screen << " " << c.id;
  }
  // Each screen shows exactly its own rows (and the home screen's controls of its own).
  for (Screen screen : {screenDevices, screenAccess, screenAskAccess}) {
    b.show(screen);
    int shown = 0;
    // Counts over every control that was created, not just those in the tables, so one left
    // visible from another screen makes the number too high and a missing one makes it too low.
    for (int id : b.controls.order) shown += b.controls.visible(id) ? 1 : 0;
    const auto rows = rememberedPlacements(b.ui->state);
    // Terug is one control in both tables; the rows are distinct per screen.
    EXPECT_EQ(shown, static_cast<int>(rows.size())) << screen;
    // These screens must not count as a one-time session. The last test shows what such a session
    // does: paired helpers are refused for as long as its screen is up.
    EXPECT_FALSE(*b.ui->sessionBusy);
  }
  for (Screen screen : {screenShare, screenWait, screenView}) {
    b.show(screen);
    for (int id = 201; id <= 217; ++id) EXPECT_FALSE(b.controls.visible(id)) << screen << " " << id;
  }
}

// One painted text with its place and look. Unlike PlaceCase, this holds a width and a height
// rather than right and bottom edges. The text is also the key by which the label is found in the
// picture.
struct LabelCase {
  Screen screen;
  std::string text;
  int x, y, w, h;
  Font font;
  Colour colour;
  unsigned flags;
};

TEST(PermanentScreens, PaintedTexts) {
  Bench b;
  // A made-up text that the screens do not use themselves, so finding it proves that the devices
  // and access screens paint the state's status line.
  b.ui->state.statusLine = "Statusregel";
  // Computed from the bench's own identity, because the access screen paints this id after the
  // name of the pc.
  const std::string id = deviceID(b.deviceVault->identity()->fingerprint);
  const LabelCase cases[] = {
      {screenDevices, "Mijn apparaten", 56, 119, 848, 42, Font::heading, 0xF7F7F8, 0},
      {screenDevices, "Opgeslagen pc", 56, 178, 848, 24, Font::small, 0xB5B6BE, 0},
      {screenDevices, "Naam", 56, 266, 300, 22, Font::small, 0xB5B6BE, 0},
      {screenDevices, "Netwerkadres en poort", 490, 266, 340, 22, Font::small, 0xB5B6BE, 0},
      {screenDevices, "Statusregel", 296, 412, 608, 52, Font::body, 0xF7F7F8, 16},
      {screenDevices, "Nieuwe pc koppelen: plak de KLP1-koppelcode", 56, 480, 848, 28, Font::strong, 0xF7F7F8, 0},
      {screenDevices,
       "Gebruik dezelfde netwerkverbinding of VPN. Bij een gewijzigd IP-adres kun je het adres hierboven bijwerken.",
       56, 637, 680, 52, Font::small, 0xB5B6BE, 16},
      {screenAccess, "Vaste toegang tot deze pc", 56, 112, 848, 38, Font::heading, 0xF7F7F8, 0},
      {screenAccess, "Kantoor-pc · " + id, 56, 153, 848, 28, Font::small, 0xB5B6BE, 0},
      {screenAccess, "Netwerkadres (LAN / VPN)", 56, 285, 340, 24, Font::small, 0xB5B6BE, 0},
      {screenAccess, "Rechten voor de nieuwe koppeling", 490, 285, 340, 24, Font::small, 0xB5B6BE, 0},
      {screenAccess, "Koppelcode · 15 minuten geldig · eenmalig lokaal bevestigen", 56, 416, 848, 22, Font::small,
       0xB5B6BE, 0},
      {screenAccess, "Helpers met blijvende toegang", 56, 503, 848, 26, Font::strong, 0xF7F7F8, 0},
      {screenAccess, "Statusregel", 314, 588, 590, 52, Font::small, 0xF7F7F8, 16},  // 2 units up, as Verbinding stoppen
      {screenAccess, "Uitgeschakeld", 56, 643, 670, 36, Font::small, 0xB5B6BE, 0},
      {screenAskAccess, "Vaste toegang toestaan?", 56, 130, 848, 40, Font::heading, 0xF7F7F8, 0},
  };
  for (const LabelCase& c : cases) {
    // Setting the state is enough here: only the painted commands are compared, not the placement
    // of controls, so the screen does not go through show.
    b.ui->state.screen = c.screen;
    auto drawn = b.paint().labelWith(c.text);
    // Stops the whole test at the first missing text, since the lines below read through drawn.
    ASSERT_TRUE(drawn) << c.text;
    EXPECT_EQ((std::array{drawn->x, drawn->y, drawn->w, drawn->h}), (std::array{c.x, c.y, c.w, c.h})) << c.text;
    EXPECT_EQ(drawn->font, c.font) << c.text;
    EXPECT_EQ(drawn->colour, c.colour) << c.text;
    EXPECT_EQ(drawn->flags, c.flags) << c.text;
  }
  // The id is "KL-" followed by 24 more characters, 27 in all.
  EXPECT_TRUE(id.starts_with("KL-") && id.size() == 27);
}

TEST(PermanentScreens, QuestionScreenDrawsItsCardAndTheSentenceOnlyWhilePending) {
  Bench b;
  b.ui->state.screen = screenAskAccess;
  auto empty = b.paint();
  int cards = 0;
  // The picture is a list of commands of different kinds. Only the cards are looked at, and the
  // count makes sure that exactly one is drawn, even with no question pending.
  for (const Command& c : empty.commands) {
    if (const auto* card = std::get_if<CardCommand>(&c)) {
      ++cards;
      EXPECT_EQ((std::array{card->x, card->y, card->w, card->h}), (std::array{32, 108, 896, 350}));
    }
  }
  EXPECT_EQ(cards, 1);
  const std::string sentence = "Helper-pc (127.0.0.1) wil deze pc opslaan en voortaan zonder bevestiging meekijken.";
  EXPECT_FALSE(empty.labelWith(sentence));
  // The answer slot and context are fresh and nobody waits on them; for painting, the sentence is
  // what counts.
  b.ui->state.pendingQuestion = std::make_shared<question>(question{sentence, std::make_shared<AnswerSlot>(), Context()});
  auto asked = b.paint().labelWith(sentence);
  ASSERT_TRUE(asked);
  EXPECT_EQ((std::array{asked->x, asked->y, asked->w, asked->h}), (std::array{56, 192, 848, 155}));
  EXPECT_EQ(asked->font, Font::body);
  EXPECT_EQ(asked->flags, flagWrap);
  // Takes the question away again, so the bench is not torn down with one still pending.
  b.ui->state.pendingQuestion = nullptr;
}

TEST(PermanentScreens, NothingOfItsOwnOnTheOtherScreens) {
  Bench b;
  for (Screen screen : {screenHome, screenShare, screenWait}) {
    b.ui->state.screen = screen;
    auto picture = b.paint();
    // The home screen does show a button with this caption, but that is a control. The painted
    // heading with the same words belongs to the devices screen alone.
    EXPECT_FALSE(picture.labelWith("Mijn apparaten")) << screen;
    EXPECT_FALSE(picture.labelWith("Uitgeschakeld")) << screen;
    EXPECT_FALSE(picture.labelWith("Vaste toegang toestaan?")) << screen;
  }
}

TEST(PermanentScreens, ListsShowTheVaultsRowsAndTheSelectedPc) {
  // With nothing saved the list has no selection (-1), selectedSaved gives nothing and both edit
  // fields stay empty.
  Bench none;
  EXPECT_TRUE(none.controls[idSaved].items.empty());
  EXPECT_EQ(none.controls.selection(idSaved), -1);
  EXPECT_FALSE(selectedSaved(*none.ui));
  EXPECT_EQ(none.controls.text(idSavedName), "");
  EXPECT_EQ(none.controls.text(idSavedAddress), "");

  Bench b([](deviceData& d) {
    d.Saved = savedDevices(2);
    d.Helpers = std::vector<trustedHelper>{trusttest::helperNumber(1), trusttest::helperNumber(2)};
  });
  const savedDevice first = trusttest::savedNumber(1);
  EXPECT_EQ(b.controls[idSaved].items,
            (std::vector<std::string>{"Pc 1 · " + first.ID, "Pc 2 · " + trusttest::savedNumber(2).ID}));
  EXPECT_EQ(b.controls[idHelpers].items, (std::vector<std::string>{"Helper 1 · meekijken", "Helper 2 · bedienen"}));
  // Nobody has chosen anything yet: filling the lists selects the first row by itself, and the
  // edit fields follow that row.
  EXPECT_EQ(b.controls.selection(idSaved), 0);
  EXPECT_EQ(b.controls.selection(idHelpers), 0);
  EXPECT_EQ(b.controls.text(idSavedName), "Pc 1");
  EXPECT_EQ(b.controls.text(idSavedAddress), first.Address);
  // The state keeps its own copy of the saved list in the order of the rows, which is what lets a
  // row number be turned back into a pc.
  EXPECT_EQ(b.ui->state.savedList, savedDevices(2));
}

// The selection follows the row number, not the pc. Traced with row 2 selected: 1, 2, 3 gives Pc
// 3; with 9 put in front, 9, 1, 2, 3 gives Pc 2; without that one, 9, 1, 3 gives Pc 3; then 9, 1
// has no row 2, so row 0 with Pc 9 is taken; an empty list gives -1.
TEST(PermanentScreens, SelectionStaysOnTheRowNumberAcrossRefreshes) {
  Bench b([](deviceData& d) { d.Saved = savedDevices(3); });
  b.controls.select(idSaved, 2);
  // After moving the selection the test calls selectSaved itself, which brings the chosen row into
  // the edit fields.
  selectSaved(*b.ui);
  EXPECT_EQ(b.controls.text(idSavedName), "Pc 3");
  // Stands for an edit the user has not saved; the refresh below must replace it with the name of
  // the pc now on the row.
  b.controls.type(idSavedName, "Half getypt");

  // Another pc put in front: the same row number now shows another pc, and the unsaved
  // edit is overwritten.
  b.change([](deviceData& d) { d.Saved->insert(d.Saved->begin(), trusttest::savedNumber(9)); });
  refreshRemembered(*b.ui);
  EXPECT_EQ(b.controls.selection(idSaved), 2);
  EXPECT_EQ(selectedSaved(*b.ui)->Name, "Pc 2");
  EXPECT_EQ(b.controls.text(idSavedName), "Pc 2");

  // The selected row forgotten: the same row number while it exists, else the first row.
  b.change([](deviceData& d) { d.Saved->erase(d.Saved->begin() + 2); });
  refreshRemembered(*b.ui);
  EXPECT_EQ(b.controls.selection(idSaved), 2);
  EXPECT_EQ(selectedSaved(*b.ui)->Name, "Pc 3");
  b.change([](deviceData& d) { d.Saved->erase(d.Saved->begin() + 2); });
  refreshRemembered(*b.ui);
  EXPECT_EQ(b.controls.selection(idSaved), 0);
  EXPECT_EQ(selectedSaved(*b.ui)->Name, "Pc 9");
  b.change([](deviceData& d) { d.Saved->clear(); });
  refreshRemembered(*b.ui);
  EXPECT_EQ(b.controls.selection(idSaved), -1);
  EXPECT_FALSE(selectedSaved(*b.ui));
  EXPECT_EQ(b.controls.text(idSavedAddress), "");
}

TEST(PermanentScreens, SelectionOutsideTheListCountsAsNone) {
  Bench b([](deviceData& d) { d.Saved = savedDevices(1); });
  // The combo box still has row 0 selected while the state's copy of the list is empty, so 0 is no
  // longer a valid index.
  b.ui->state.savedList.clear();  // a stale list: the row no longer matches an element
  EXPECT_FALSE(selectedSaved(*b.ui));
  b.ui->state.screen = screenDevices;
  b.ui->state.statusLine = "ongewijzigd";
  for (int id : {idConnectSaved, idSaveDevice, idForget, idCheckStatus}) {
    // The action reports the button as handled although there is no pc to act on. The status line,
    // the screen and the vault must all stay as they were.
    EXPECT_TRUE(rememberedAction(*b.ui, id));
    EXPECT_EQ(b.ui->state.statusLine, "ongewijzigd") << id;
    EXPECT_EQ(b.ui->state.screen, screenDevices) << id;
  }
  EXPECT_EQ(b.deviceVault->snapshot().Saved->size(), 1u);
}

TEST(PermanentScreens, DisabledAccessIsNeverStartedAndReadsUitgeschakeld) {
  Bench b;
  // A start that is tried moves this moment forward, as the test of the failed start shows. That
  // it stays equal proves that no start was even attempted.
  const auto before = b.ui->state.nextPermanentTry;
  for (int i = 0; i < 3; ++i) rememberedTick(*b.ui);
  EXPECT_FALSE(b.ui->state.permanent);
  EXPECT_EQ(b.ui->state.nextPermanentTry, before);
  b.show(screenAccess);
  EXPECT_TRUE(b.paint().labelWith("Uitgeschakeld"));
}

TEST(PermanentScreens, TickStartsTheServiceAndShowsItsStatusOnTheHomeScreenOnly) {
  Bench b(enableOnLoopback);
  b.ui->state.statusLine = "Thuis";
  rememberedTick(*b.ui);
  // The status line is printed on failure because a failed start leaves its hint there.
  ASSERT_TRUE(b.ui->state.permanent) << b.ui->state.statusLine;
  EXPECT_EQ(b.ui->state.lastPermanentStatus, "Bereikbaar voor gekoppelde helpers");
  EXPECT_EQ(b.ui->state.statusLine, "Bereikbaar voor gekoppelde helpers");
  EXPECT_EQ(b.window.title, "Kolibrant");

  b.show(screenAccess);
  // A marker that the ticks on this screen must leave alone: the service's status replaces the
  // status line on the home screen only.
  b.ui->state.statusLine = "Toegang";
  EXPECT_TRUE(b.paint().labelWith("Bereikbaar voor gekoppelde helpers"));
  EXPECT_FALSE(b.paint().labelWith("Uitgeschakeld"));
  // The status has not changed since the previous tick, yet the tick must still ask for one
  // repaint.
  const int before = b.window.invalidations;
  rememberedTick(*b.ui);
  EXPECT_EQ(b.window.invalidations, before + 1);  // the service's line is read at paint time

  // Ended by the application on another screen: the status changes, the status line not.
  b.ui->state.permanent->close();
  b.ui->state.permanent = nullptr;
  // Switched off before the tick, otherwise the tick would see access that is enabled but has no
  // service and could start it again.
  b.change([](deviceData& d) { d.Enabled = false; });
  rememberedTick(*b.ui);
  EXPECT_EQ(b.ui->state.lastPermanentStatus, "");
  EXPECT_EQ(b.ui->state.statusLine, "Toegang");
}

TEST(PermanentScreens, FailedStartIsRetriedAfterItsPauseWithAHintOnTheAccessScreen) {
  // An address of no interface on this machine: the listener cannot be made.
  AppTimings timings = fastAppTimings();
  timings.permanentRetry = 1h;  // the test moves past the pause itself
  Bench b(
      [](deviceData& d) {
        d.Enabled = true;
        d.BindIP = "100.64.0.1";
      },
      {}, timings);
  b.show(screenAccess);
  rememberedTick(*b.ui);
  EXPECT_FALSE(b.ui->state.permanent);
  EXPECT_EQ(b.ui->state.statusLine, "Nog niet bereikbaar. Controleer netwerkadres en firewall.");
  const auto next = b.ui->state.nextPermanentTry;
  // The pause counts from the moment of the tick, and now is read a little later, so the remaining
  // time is already just under the full hour. 59 minutes leaves room for that.
  EXPECT_GT(next, Clock::now() + 59min);
  // Any new attempt would overwrite this word with the hint, so finding it unchanged shows that
  // the tick did nothing.
  b.ui->state.statusLine = "wacht";
  rememberedTick(*b.ui);  // within the pause: no new try
  EXPECT_EQ(b.ui->state.nextPermanentTry, next);
  EXPECT_EQ(b.ui->state.statusLine, "wacht");
  b.ui->state.nextPermanentTry = Clock::now() - 1ms;  // the pause has passed
  rememberedTick(*b.ui);
  EXPECT_GT(b.ui->state.nextPermanentTry, next);
  EXPECT_EQ(b.ui->state.statusLine, "Nog niet bereikbaar. Controleer netwerkadres en firewall.");
}

TEST(PermanentScreens, ServiceThatStoppedByItselfIsStartedAgainAfterThePause) {
  Bench b(enableOnLoopback);
  rememberedTick(*b.ui);
  ASSERT_TRUE(b.ui->state.permanent);
  // Kept only to compare addresses while the stopped host is still held. It must not be read after
  // the restart, which may have destroyed that host.
  const permanentHost* first = b.ui->state.permanent.get();
  // Its serving ends without the application closing it.
  b.ui->state.permanent->close();
  // Puts the next try an hour away, so the tick can report the stop but not yet repair it: the
  // closed host stays in the state until the pause is over.
  b.ui->state.nextPermanentTry = Clock::now() + 1h;
  rememberedTick(*b.ui);
  EXPECT_EQ(b.ui->state.permanent.get(), first);
  EXPECT_EQ(b.ui->state.statusLine, "Vaste toegang gestopt");
  b.ui->state.nextPermanentTry = Clock::now() - 1ms;
  rememberedTick(*b.ui);
  ASSERT_TRUE(b.ui->state.permanent);
  EXPECT_EQ(b.ui->state.permanent->status(), "Bereikbaar voor gekoppelde helpers");
  EXPECT_EQ(b.ui->state.statusLine, "Bereikbaar voor gekoppelde helpers");
}

// Permanent access that stops by itself (its listener fails) stays switched on: the tick
// starts it again after the pause, and until one start succeeds the home screen and the
// access screen's last line say that it stopped, never a blank or "Uitgeschakeld".
TEST(PermanentScreens, AListenerFailureIsRetriedAndReadsGestoptUntilTheServiceIsBack) {
  // Shared and atomic because the accept callback runs on the service's side while this thread
  // clears the flag, and the callback may outlive this scope's own copy.
  auto failing = std::make_shared<std::atomic<bool>>(true);
  AppTimings timings = fastAppTimings();
  timings.permanentRetry = 1h;  // the test moves past the pause itself
  timings.permanent.server.onAccept = [failing] {
    if (*failing) throw std::runtime_error("listener failed");
  };
  Bench b(enableOnLoopback, {}, timings);
  // The access screen's last line, read at its own place: the status line above it may
  // carry the same words.
  auto serviceLine = [&] {
    // Goes back to the home screen after painting, since the ticks that follow are expected to
    // write the service's status into the status line, which happens there only.
    b.show(screenAccess);
    auto picture = b.paint();
    b.show(screenHome);
    // 57 units above the bottom edge: at a height of 700 that is 643, where the table of painted
    // texts has "Uitgeschakeld".
    auto line = picture.labelAt(56, b.ui->state.clientHeight - 57);
    return line ? line->text : std::string("(no text there)");
  };
  auto retryNow = [&] {
    b.ui->state.nextPermanentTry = Clock::now() - 1ms;
    rememberedTick(*b.ui);
  };
  b.ui->state.nextPermanentTry = Clock::now() - 1ms;
  rememberedTick(*b.ui);
  ASSERT_TRUE(b.ui->state.permanent);
  // From here on a tick may only report. Without this a tick could restart the service before the
  // stopped state has been checked.
  b.ui->state.nextPermanentTry = Clock::now() + 1h;

  // A connection comes in and the listener fails on it.
  PinnedClient knock(b.ui->state.permanent->address(), b.deviceVault->identity()->fingerprint);
  (void)testing::call(knock, "POST", "/status", "Bearer x");
  // The failure happens on another thread, so its effect is awaited in steps of 5 ms. After 5 s
  // the loop gives up and the assertion below reports it.
  for (auto until = Clock::now() + 5s; !b.ui->state.permanent->closed() && Clock::now() < until;) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(b.ui->state.permanent->closed());
  rememberedTick(*b.ui);  // within the pause
  EXPECT_EQ(b.ui->state.statusLine, "Vaste toegang gestopt");
  EXPECT_EQ(serviceLine(), "Vaste toegang gestopt");

  // The restart fails too (the address went away).
  b.change([](deviceData& d) { d.BindIP = "100.64.0.1"; });
  retryNow();
  // The stopped host is gone and no new one took its place. The line still has to say that access
  // stopped, not the hint that a failed first start gives.
  EXPECT_FALSE(b.ui->state.permanent);
  EXPECT_EQ(b.ui->state.statusLine, "Vaste toegang gestopt");
  EXPECT_EQ(serviceLine(), "Vaste toegang gestopt");
  rememberedTick(*b.ui);  // still within the new pause
  EXPECT_EQ(b.ui->state.statusLine, "Vaste toegang gestopt");

  // The address is back: the next restart succeeds.
  b.change([](deviceData& d) { d.BindIP = "127.0.0.1"; });
  *failing = false;
  // Both causes are gone by now, the address can be bound and accepting no longer throws, so this
  // one try has to succeed.
  retryNow();
  ASSERT_TRUE(b.ui->state.permanent);
  EXPECT_EQ(b.ui->state.statusLine, "Bereikbaar voor gekoppelde helpers");
  EXPECT_EQ(serviceLine(), "Bereikbaar voor gekoppelde helpers");
}

TEST(PermanentScreens, OneTimeSessionScreensKeepPairedHelpersOut) {
  testing::InputRecorder input;
  // A synthetic picture and a recorder replace the real screen and input, so the test can see
  // exactly which input would have reached the pc.
  Bench b(enableOnLoopback, LocalScreen{syntheticCapture(64, 48), input.function()});
  rememberedTick(*b.ui);
  ASSERT_TRUE(b.ui->state.permanent);
  auto code = b.ui->state.permanent->newPair(true);
  ASSERT_TRUE(code);

  // The helper pairs on its own thread; this thread plays the owner's UI thread.
  std::atomic<bool> finished = false;
  Result<pairedDevice> paired = fail("nog niet gekoppeld");
  // Pairing waits for the owner's answer, and that answer comes from the loop below. On one thread
  // the two would wait for each other. The result is a plain variable, so it is read only after
  // the join.
  std::thread helperTask([&] {
    paired = pairDevice(Context(), *code, "Helper-pc");
    finished = true;
  });
  bool answered = false;
  const auto end = Clock::now() + 15s;
  while (!finished && Clock::now() < end) {
    while (auto closure = b.ui->queue->take()) closure();
    // The question appears through a closure from the queue, so the queue is emptied first. The
    // flag makes sure that Allow is pressed just once.
    if (!answered && b.ui->state.screen == screenAskAccess) {
      action(*b.ui, idAllow);
      answered = true;
    }
    std::this_thread::sleep_for(5ms);
  }
  helperTask.join();
  ASSERT_TRUE(paired) << paired.error().text();
  auto remote = dial(Context(), paired->session.Address, paired->session.Fingerprint, paired->session.Secret);
  ASSERT_TRUE(remote) << remote.error().text();
  // A picture must come through first, so that the refusals below can only be due to the change of
  // screen.
  EXPECT_TRUE((*remote)->frame(Context()));

  // A one-time session screen: the running permanent session gets no picture and no input.
  b.show(screenShare);
  auto picture = (*remote)->frame(Context());
  ASSERT_FALSE(picture);
  EXPECT_EQ(picture.error().text(), "Deze pc is tijdelijk bezet.");
  auto typed = (*remote)->send(Context(), "enter", "", 0, 0);
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error().text(), "Deze pc is tijdelijk bezet.");
  // The refused input must not have reached the recorder at all; an error to the helper alone
  // would not be enough.
  EXPECT_TRUE(input.events().empty());
  (*remote)->leave();

  // And a new session is refused until the screen is left.
  b.ui->state.permanent->stopSession();
  auto refused = reconnect(Context(), paired->device);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Deze pc is bezet.");
  b.show(screenHome);
  auto admitted = reconnect(Context(), paired->device);
  ASSERT_TRUE(admitted) << admitted.error().text();
  EXPECT_TRUE((*admitted)->send(Context(), "enter", "", 0, 0));
  // Exactly one event: the input refused earlier was dropped, not kept for later.
  EXPECT_EQ(input.events().size(), 1u);
  (*admitted)->leave();
}

}  // namespace
}  // namespace kolibrant::apptest
