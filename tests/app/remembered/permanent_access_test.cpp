// Permanent access through the screens: two application instances over loopback, each
// with its own device data. The owner keeps its pc available on 127.0.0.1 and issues a
// pairing code; the helper pairs, comes back from its list, checks, renames and forgets.

#include <gtest/gtest.h>

#include "app/harness.h"
#include "app/one_time/flows.h"
#include "trust/names.h"
#include "trust/pairing.h"
#include "trust/permanent_client.h"
#include "trust/vault.h"

namespace kolibrant::apptest {
namespace {

// Drives two app instances through their own button actions and fake controls, and judges the
// result by status lines, window titles, painted labels and the contents of each side's vault.
// Pairing takes a fixed road: the owner saves its settings so that the service runs, issues a
// code, the helper pastes it, and the owner answers the question. The fixture's helpers wrap those
// steps, and pair() chains them up to a picture on the helper's screen. What crosses the
// connection arrives later, so the tests wait for it with driver.until(), while effects of a local
// action are checked straight away.
constexpr std::string_view revokedMessage = "Koppeling ontbreekt of is ingetrokken. Koppel opnieuw met toestemming.";

class PermanentAccess : public ::testing::Test {
 protected:
  // Opens the access screen, ticks the boxes and saves: the service listens on 127.0.0.1.
  void keepAvailable(Side& side, bool autostart = false) {
    // An ASSERT in this helper leaves the helper and not the calling test, so a caller runs on
    // after a failure here.
    side.app->action(idAccess);
    ASSERT_EQ(side.state().screen, screenAccess);
    EXPECT_EQ(side.state().statusLine, "Vaste toegang werkt zolang Kolibrant draait en Windows is aangemeld.");
    side.controls.setChecked(idKeepAvailable, true);
    side.controls.setChecked(idAutostart, autostart);
    // The spaces around the address are deliberate: saving has to trim them, or the service would
    // not start on it.
    side.controls.type(idAddress, " 127.0.0.1 ");
    side.app->action(idSaveSettings);
    ASSERT_EQ(side.state().statusLine, "Instellingen opgeslagen. Minimaliseer het venster om bereikbaar te blijven.");
    // The status text is the same when permanent access is switched off, so the running service is
    // checked separately.
    ASSERT_TRUE(side.state().permanent);
  }

  // A new pairing code for view only or for control, copied as a person would.
  std::string issueCode(bool control) {
    // Row 1 of the mode list gives control and row 0 gives viewing only; the choice has to be made
    // before the code is issued.
    owner.controls.select(idMode, control ? 1 : 0);
    owner.app->action(idNewPairCode);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void and this one returns the code.
    EXPECT_EQ(owner.state().statusLine, "Deel de code met je helper en bevestig daarna de vaste toegang.");
    owner.app->action(idCopy);
    return owner.controls.clipboard;
  }

  // The helper pastes the code on its devices screen; stops when the owner is asked.
  void pasteAndAsk(Side& helping, const std::string& code) {
    helping.app->action(idDevices);
    ASSERT_EQ(helping.state().screen, screenDevices);
    EXPECT_EQ(helping.state().statusLine, "Kies een pc of voeg een nieuwe koppeling toe.");
    // The line ending imitates a paste that took the line break along; the code must still be
    // read.
    helping.controls.type(idCode, code + "\r\n");
    helping.app->action(idConnect);
    // The wait screen comes up within the action itself, before the owner has been heard from, so
    // no until() is needed.
    ASSERT_EQ(helping.state().screen, screenWait) << helping.state().statusLine;
    EXPECT_EQ(helping.state().statusLine, "Wachten op eenmalige toestemming om deze pc te bewaren…");
    ASSERT_TRUE(driver.until([&] { return owner.state().screen == screenAskAccess; }));
    ASSERT_TRUE(owner.state().pendingQuestion);
    // For a pairing question, peer holds the whole sentence to show and not just a name or
    // address.
    const std::string& sentence = owner.state().pendingQuestion->peer;
    EXPECT_TRUE(sentence.find(" (127.0.0.1) wil deze pc opslaan en voortaan zonder bevestiging ") != std::string::npos)
        << sentence;
    // The sentence must be painted as it stands, so the owner reads the helper's name, address and
    // request in full.
    EXPECT_TRUE(owner.paint().labelWith(sentence));
    EXPECT_TRUE(owner.controls.visible(idAllow) && owner.controls.visible(idDeny));
  }

  // The whole pairing up to frames on the helper's screen and the owner's title.
  void pair(Side& helping, bool control = true) {
    // The service must run before a code can be asked for: without it idNewPairCode gives only a
    // message and no code.
    keepAvailable(owner);
    pasteAndAsk(helping, issueCode(control));
    owner.app->action(idAllow);
    // Both conditions count: the view screen can be there before the first picture has come in.
    ASSERT_TRUE(driver.until([&] { return helping.state().screen == screenView && helping.state().lastFrame; }))
        << helping.state().statusLine;
    // The owner learns of the session on its own side of the connection, so its title is waited
    // for separately. The helper's name is left open because any side can be passed in.
    ASSERT_TRUE(driver.until([&] { return owner.window.title.starts_with("Kolibrant · Verbonden met "); }));
  }

  // Call this after a pairing: value() throws while nothing has been saved, and at(0) throws on an
  // empty list.
  savedDevice ownerAsSaved() const { return helper.deviceVault->snapshot().Saved.value().at(0); }

  // The helper stops viewing; the owner's service notices the session end.
  void helperStops() {
    helper.app->action(idStop);
    ASSERT_EQ(helper.state().screen, screenHome);
    // The bare title shows that the owner's side has seen the session end; a test that goes on
    // sooner could still find it occupied.
    ASSERT_TRUE(driver.until([&] { return owner.window.title == "Kolibrant"; }));
  }

  // The owner's pc has one monitor unless a test gives it more.
  testing::MonitorDesk desk{MonitorList{{0, 0, 640, 400}}};
  // Members are initialised in order of declaration, so the driver has to stand after the desk and
  // before the two sides that are made from it.
  Driver driver;
  Side& owner = driver.add(fastAppTimings(), {}, {}, "Kantoor-pc", desk.monitors());
  // A reference into the driver, like owner. One test adds a third side and goes on using this
  // one, so add() must leave earlier sides where they are.
  Side& helper = driver.add("Helpdesk-pc");
};

// Follows one pairing from question to picture, then a second connection from the saved list,
// which must bring a picture without the owner doing anything.
TEST_F(PermanentAccess, PairsThroughTheScreensAndComesBackWithoutAQuestion) {
  pair(helper);
  EXPECT_EQ(owner.window.frontRequests, 1);  // the owner was asked once
  ASSERT_TRUE(driver.until([&] { return owner.state().screen == screenAccess; }));  // the previous screen returns
  EXPECT_EQ(owner.window.title, "Kolibrant · Verbonden met Helpdesk-pc");
  EXPECT_EQ(owner.controls[idHelpers].items, (std::vector<std::string>{"Helpdesk-pc · bedienen"}));
  EXPECT_TRUE(owner.paint().labelWith("Verbonden met Helpdesk-pc"));
  EXPECT_TRUE(helper.state().activeViewer->control());
  EXPECT_EQ(helper.state().statusLine, "Verbonden  •  Bediening toegestaan");

  // The pc is in the helper's list under the owner's name, at the address from the code.
  const savedDevice saved = ownerAsSaved();
  EXPECT_EQ(saved.Name, "Kantoor-pc");
  // The ID comes from the fingerprint of the owner's identity, so it does not change with the name
  // or the address.
  EXPECT_EQ(saved.ID, deviceID(owner.deviceVault->identity()->fingerprint));
  EXPECT_EQ(saved.Address, owner.state().permanent->address());
  helperStops();
  EXPECT_EQ(owner.state().lastPermanentStatus, "Bereikbaar voor gekoppelde helpers");

  helper.app->action(idDevices);
  EXPECT_EQ(helper.controls[idSaved].items, (std::vector<std::string>{"Kantoor-pc · " + saved.ID}));
  // Nothing was selected by hand: opening the screen selects the first row and fills the name and
  // address fields from it.
  EXPECT_EQ(helper.controls.text(idSavedName), "Kantoor-pc");
  EXPECT_EQ(helper.controls.text(idSavedAddress), saved.Address);
  helper.app->action(idConnectSaved);
  EXPECT_EQ(helper.state().screen, screenWait);
  EXPECT_EQ(helper.state().statusLine, "Opgeslagen pc verbinden…");
  // No idAllow is sent this time, so a picture can arrive only if the stored pairing is enough.
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenView && helper.state().lastFrame; }))
      << helper.state().statusLine;
  ASSERT_TRUE(driver.until([&] { return owner.window.title == "Kolibrant · Verbonden met Helpdesk-pc"; }));
  // The count is still that of the first pairing; a second question would have made it 2.
  EXPECT_EQ(owner.window.frontRequests, 1);  // no second question
  EXPECT_EQ(owner.state().screen, screenAccess);

  // Control reaches the owner's input through the service's guarded callback.
  helper.app->action(idEnter);
  // The key press has to cross the connection first, so the event is waited for.
  ASSERT_TRUE(driver.until([&] { return !owner.input.events().empty(); }));
  EXPECT_EQ(owner.input.events().front().Kind, "enter");
}

TEST_F(PermanentAccess, APairedHelperChoosesTheMonitorOfAPcWithTwo) {
  // The second monitor starts at x = 640, where the first ends. It is set before pairing, so the
  // service has two from its start.
  desk.set({{0, 0, 640, 400}, {640, 0, 320, 240}});
  pair(helper);
  ASSERT_TRUE(driver.until([&] { return helper.controls.visible(idMonitor); }));
  helper.controls.select(idMonitor, 1);
  // Selecting a row in the fake controls tells the app nothing; this call stands for the notice
  // that a real window would give.
  helper.app->monitorChosen();
  // Rows count from 0, so row 1 is the second monitor. The number belongs to the received frame,
  // which proves that the host switched and not just the list.
  ASSERT_TRUE(driver.until([&] { return helper.state().frameMonitor == std::optional<std::size_t>(1); }));
}

TEST_F(PermanentAccess, HomeStatusLineFollowsTheServiceOnTheHomeScreen) {
  keepAvailable(owner);
  owner.app->action(idBack);
  EXPECT_EQ(owner.state().statusLine, "De verbinding werkt via je lokale netwerk of VPN.");
  pasteAndAsk(helper, issueCode(false));
  // The question takes over the screen, so the app remembers where the owner was; after the answer
  // it goes back there and not to the access screen.
  EXPECT_EQ(owner.state().screenBeforeAsk, screenHome);
  owner.app->action(idAllow);
  // On the home screen the status line takes over the service's status, replacing the general text
  // checked above.
  ASSERT_TRUE(driver.until([&] { return owner.state().statusLine == "Verbonden met Helpdesk-pc"; }));
  EXPECT_EQ(owner.state().screen, screenHome);
  EXPECT_EQ(owner.window.title, "Kolibrant · Verbonden met Helpdesk-pc");
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenView; }));
  EXPECT_EQ(helper.state().statusLine, "Verbonden  •  Alleen meekijken");
  EXPECT_EQ(owner.controls[idHelpers].items, (std::vector<std::string>{"Helpdesk-pc · meekijken"}));
}

TEST_F(PermanentAccess, RefusedPairingReturnsTheHelperHomeAndStoresNothing) {
  keepAvailable(owner);
  pasteAndAsk(helper, issueCode(true));
  owner.app->action(idDeny);
  // Both clicks come before the helper's side is waited for. The first answer must stand, or a
  // double click could turn a refusal into access.
  owner.app->action(idAllow);  // a second click finds the answer given
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenHome; }));
  EXPECT_EQ(helper.state().statusLine, "Koppeling niet toegestaan.");
  ASSERT_TRUE(driver.until([&] { return owner.state().screen == screenAccess; }));
  EXPECT_FALSE(owner.state().pendingQuestion);
  // The list stays unset, which is more than being empty: nothing was written for this pc.
  EXPECT_FALSE(helper.deviceVault->snapshot().Saved.has_value());
  EXPECT_TRUE(owner.state().helperList.empty());
}

TEST_F(PermanentAccess, StatusCheckOnlineBusyAndUnreachable) {
  pair(helper);
  helperStops();
  helper.app->action(idDevices);
  helper.app->action(idCheckStatus);
  EXPECT_EQ(helper.state().statusLine, "Status controleren…");
  // Waits for any other text and compares afterwards, so that a wrong answer shows up in the
  // failure message and not as a timeout.
  ASSERT_TRUE(driver.until([&] { return helper.state().statusLine != "Status controleren…"; }));
  EXPECT_EQ(helper.state().statusLine, "Online · beschikbaar");

  // Another connection of the same helper holds the session (joined or not).
  const savedDevice saved = ownerAsSaved();
  // Builds the credential that the app itself would use, from the saved address, token and
  // fingerprint, to reach the service outside the screens.
  Invite credential{saved.Address, {}, saved.Token};
  std::copy(saved.Fingerprint.begin(), saved.Fingerprint.end(), credential.Fingerprint.begin());
  // Connects without joining: the session is taken though no picture is being fetched, and that
  // must already count as in use.
  ASSERT_TRUE(requestPermanent(Context(), credential, "/connect", ""));
  helper.app->action(idCheckStatus);
  // This works because the action puts the checking text back at once; otherwise the previous
  // answer would end the wait immediately.
  ASSERT_TRUE(driver.until([&] { return helper.state().statusLine != "Status controleren…"; }));
  EXPECT_EQ(helper.state().statusLine, "Online · in gebruik");

  // Switched off on the owner's side: nothing listens any more.
  owner.controls.setChecked(idKeepAvailable, false);
  owner.app->action(idSaveSettings);
  // The service is gone as soon as the save returns, so the check that follows has nothing to
  // reach.
  EXPECT_FALSE(owner.state().permanent);
  helper.app->action(idCheckStatus);
  ASSERT_TRUE(driver.until([&] { return helper.state().statusLine != "Status controleren…"; }));
  EXPECT_EQ(helper.state().statusLine, "Niet bereikbaar of toegang ingetrokken.");
}

TEST_F(PermanentAccess, StatusResultForAnotherSelectionOrScreenIsDropped) {
  ASSERT_TRUE(helper.deviceVault->saveDevice(trusttest::savedNumber(1)));
  // Port 9 on loopback: refused at once.
  savedDevice nearby = trusttest::savedNumber(2);
  nearby.Address = "127.0.0.1:9";
  ASSERT_TRUE(helper.deviceVault->saveDevice(nearby));
  helper.app->action(idDevices);
  helper.controls.select(idSaved, 1);
  helper.app->savedSelectionChanged();
  // Taken before the check starts, so that its answer is the closure that raises the count.
  int answered = helper.ran;  // the check posts one closure, and the helper nothing else
  helper.app->action(idCheckStatus);
  helper.controls.select(idSaved, 0);  // another pc selected before the answer
  helper.app->savedSelectionChanged();
  // The expected result is that the text does not change, so there is no text to wait for; the
  // count shows that the answer has been handled.
  ASSERT_TRUE(driver.until([&] { return helper.ran > answered; }));
  EXPECT_EQ(helper.state().statusLine, "Status controleren…");

  helper.controls.select(idSaved, 1);
  answered = helper.ran;
  helper.app->action(idCheckStatus);
  helper.app->action(idBack);
  ASSERT_TRUE(driver.until([&] { return helper.ran > answered; }));
  // Going back put the home text in place, and the late answer must not overwrite it.
  EXPECT_EQ(helper.state().statusLine, "De verbinding werkt via je lokale netwerk of VPN.");

  // Still selected and still on the screen: the answer shows.
  helper.app->action(idDevices);
  helper.controls.select(idSaved, 1);
  // The counterpart of the two cases above: without it they would also pass if no answer were ever
  // shown.
  helper.app->action(idCheckStatus);
  ASSERT_TRUE(driver.until([&] { return helper.state().statusLine != "Status controleren…"; }));
  EXPECT_EQ(helper.state().statusLine, "Niet bereikbaar of toegang ingetrokken.");
}

TEST_F(PermanentAccess, PairingCodeTakesThePairingRoadNotTheSessionCodeParser) {
  // The prefix alone, with spaces around it: enough to be recognised as a pairing code, but with
  // nothing behind it to read.
  helper.controls.type(idCode, " KLP1/ ");
  helper.app->action(idConnect);
  EXPECT_EQ(helper.state().screen, screenWait);
  EXPECT_EQ(helper.state().statusLine, "Wachten op eenmalige toestemming om deze pc te bewaren…");
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenHome; }));
  // The expected text is taken from parsePair() itself, so the test shows which parser answered
  // without fixing its wording.
  EXPECT_EQ(helper.state().statusLine, parsePair(" KLP1/ ").error().text());  // the pairing code's own reading
}

TEST_F(PermanentAccess, RenameAndForgetASavedPc) {
  for (int n : {1, 2}) ASSERT_TRUE(helper.deviceVault->saveDevice(trusttest::savedNumber(n)));
  helper.app->action(idDevices);
  helper.controls.select(idSaved, 1);
  helper.app->savedSelectionChanged();
  EXPECT_EQ(helper.controls.text(idSavedName), "Pc 2");

  helper.controls.type(idSavedName, "Laptop van Ans");
  // Trimmed before it is stored, as the check on the stored address shows. Unlike the owner's own
  // address setting, this one carries a port.
  helper.controls.type(idSavedAddress, "  10.0.0.7:44993 ");
  helper.app->action(idSaveDevice);
  EXPECT_EQ(helper.state().statusLine, "Naam en netwerkadres opgeslagen.");
  auto stored = helper.deviceVault->snapshot().Saved.value();
  EXPECT_EQ(stored[1].Name, "Laptop van Ans");
  EXPECT_EQ(stored[1].Address, "10.0.0.7:44993");
  // The row is rebuilt with the new name while the ID stays, and the selection remains on it.
  EXPECT_EQ(helper.controls[idSaved].items[1], "Laptop van Ans · " + stored[1].ID);
  EXPECT_EQ(helper.controls.selection(idSaved), 1);

  // A public address or one without a port is refused and the record kept.
  for (const char* bad : {"8.8.8.8:44993", "10.0.0.8"}) {
    helper.controls.type(idSavedAddress, bad);
    helper.app->action(idSaveDevice);
    EXPECT_EQ(helper.state().statusLine, "Ongeldig netwerkadres.") << bad;
    // Reads the vault and not the field, which still holds the refused text.
    EXPECT_EQ(helper.deviceVault->snapshot().Saved.value()[1].Address, "10.0.0.7:44993");
  }

  helper.app->action(idForget);
  EXPECT_EQ(helper.state().statusLine, "Pc uit deze lijst verwijderd.");
  // Compares the whole list, so the other record must have come through untouched.
  EXPECT_EQ(helper.deviceVault->snapshot().Saved.value(), std::vector<savedDevice>{trusttest::savedNumber(1)});
  EXPECT_EQ(helper.controls.selection(idSaved), 0);  // row 1 is gone: the first row
  EXPECT_EQ(helper.controls.text(idSavedName), "Pc 1");
}

// Revoking has to end a running session as well as bar the next one; both are followed from the
// helper's side.
TEST_F(PermanentAccess, OwnerRevokesWhileTheHelperIsConnected) {
  pair(helper);
  owner.controls.select(idHelpers, 0);
  owner.app->action(idRevoke);
  EXPECT_EQ(owner.state().statusLine, "Toegang ingetrokken. Opnieuw koppelen vereist toestemming.");
  // The list is empty as soon as the action returns, while the end of the session takes time to
  // reach the helper.
  EXPECT_TRUE(owner.state().helperList.empty());
  EXPECT_TRUE(owner.controls[idHelpers].items.empty());
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenHome; }));
  // Only the start is fixed, because the reason after it can differ.
  EXPECT_TRUE(helper.state().statusLine.starts_with("Verbinding beëindigd. ")) << helper.state().statusLine;
  ASSERT_TRUE(driver.until([&] { return owner.window.title == "Kolibrant"; }));

  // The helper's entry stays; its next try meets the refusal.
  helper.app->action(idDevices);
  helper.app->action(idConnectSaved);
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenHome; }));
  // Connecting names the missing pairing, whereas the status check below gives the same text for a
  // revoked pairing as for a pc that cannot be reached.
  EXPECT_EQ(helper.state().statusLine, revokedMessage);
  helper.app->action(idDevices);
  helper.app->action(idCheckStatus);
  ASSERT_TRUE(driver.until([&] { return helper.state().statusLine != "Status controleren…"; }));
  EXPECT_EQ(helper.state().statusLine, "Niet bereikbaar of toegang ingetrokken.");
}

TEST_F(PermanentAccess, RevokeWithoutARunningServiceChangesTheVault) {
  // Puts two helpers in the vault directly. No service is started in this test, so revoking has to
  // work on the stored list alone.
  ASSERT_TRUE(owner.deviceVault->update([](deviceData& d) -> Status {
    d.Helpers = std::vector<trustedHelper>{trusttest::helperNumber(1), trusttest::helperNumber(2)};
    return {};
  }));
  owner.app->action(idAccess);
  owner.controls.select(idHelpers, 1);
  owner.app->action(idRevoke);
  EXPECT_EQ(owner.state().statusLine, "Toegang ingetrokken. Opnieuw koppelen vereist toestemming.");
  EXPECT_EQ(owner.deviceVault->snapshot().Helpers.value(), std::vector<trustedHelper>{trusttest::helperNumber(1)});
  // Row 1 is gone, so the selection falls back to the first row.
  EXPECT_EQ(owner.controls.selection(idHelpers), 0);

  // Nothing selected: nothing happens, the status stays.
  owner.controls.select(idHelpers, -1);
  owner.app->action(idRevoke);
  EXPECT_EQ(owner.state().statusLine, "Toegang ingetrokken. Opnieuw koppelen vereist toestemming.");
  // The text is the same as after the revoke above, so the count is what shows that nothing more
  // was removed.
  EXPECT_EQ(owner.deviceVault->snapshot().Helpers->size(), 1u);
}

TEST_F(PermanentAccess, StopTheConnectionKeepsThePairing) {
  owner.app->action(idStopPermanent);  // nothing runs: the same text
  EXPECT_EQ(owner.state().statusLine, "Verbinding gestopt. De opgeslagen koppeling blijft geldig.");
  pair(helper);
  // Ends the session but leaves the service listening, which is why the helper can connect again
  // below.
  owner.app->action(idStopPermanent);
  EXPECT_EQ(owner.state().statusLine, "Verbinding gestopt. De opgeslagen koppeling blijft geldig.");
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenHome; }));
  ASSERT_TRUE(driver.until([&] { return owner.window.title == "Kolibrant"; }));
  EXPECT_EQ(owner.state().helperList.size(), 1u);

  helper.app->action(idDevices);
  helper.app->action(idConnectSaved);
  // The owner gives no new permission here: the pairing that was kept is enough.
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenView; })) << helper.state().statusLine;
}

// A paired helper gets the same frame, named, without a countdown; "Stoppen" on the bar
// is "Verbinding stoppen", and the history screen lists the session.
TEST_F(PermanentAccess, PresenceFrameAndHistoryOfAPairedHelper) {
  pair(helper);
  // The presence frame is brought up to date by the tick, so the test calls it before looking.
  owner.app->tick();
  ASSERT_FALSE(owner.window.presences.empty());
  EXPECT_EQ(owner.window.presences.back(), (Presence{true, "Helpdesk-pc bedient deze pc", "", {}, 0xDC0030}));
  owner.app->action(idStopPresence);
  EXPECT_EQ(owner.state().statusLine, "Verbinding gestopt. De opgeslagen koppeling blijft geldig.");
  // The frame disappears within the action, before the helper has been seen to leave.
  EXPECT_FALSE(owner.window.presences.back().shown);
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenHome; }));

  const auto history = owner.deviceVault->snapshot().History;
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].Helper, "Helpdesk-pc");
  EXPECT_TRUE(history[0].Permanent);
  // The stored ending is a keyword; the history screen turns it into the Dutch text checked below.
  EXPECT_EQ(history[0].End, "stopped");

  owner.app->action(idAccess);
  EXPECT_TRUE(owner.controls.visible(idHistory));
  owner.app->action(idHistory);
  ASSERT_EQ(owner.state().screen, screenHistory);
  EXPECT_TRUE(owner.controls.visible(idHistoryList));
  ASSERT_EQ(owner.controls[idHistoryList].items.size(), 1u);
  // The row begins with the date and times of this very run, so only its fixed tail is compared.
  EXPECT_TRUE(owner.controls[idHistoryList].items[0].ends_with(" · Helpdesk-pc · bedienen · gestopt door jou"))
      << owner.controls[idHistoryList].items[0];
  EXPECT_EQ(owner.state().statusLine, "De nieuwste sessie staat bovenaan; de laatste 100 worden bewaard.");
  owner.app->action(idBack);
  // Back leads from the history to the access screen it was opened from, not to the home screen.
  EXPECT_EQ(owner.state().screen, screenAccess);
}

TEST_F(PermanentAccess, NoOutgoingSessionWhileAPairedHelperIsConnected) {
  pair(helper);
  owner.app->action(idBack);
  for (int id : {idShare, idConnect}) {
    // Filled in so that idConnect has a code to work with; the message must still be the one about
    // the incoming connection.
    owner.controls.type(idCode, "KL2/127.0.0.1:1/x/y");
    owner.app->action(id);
    EXPECT_EQ(owner.state().statusLine, "Stop eerst de inkomende verbinding via Vaste toegang.") << id;
    EXPECT_EQ(owner.state().screen, screenHome) << id;
    EXPECT_FALSE(owner.state().activeHost);
  }
  ASSERT_TRUE(owner.deviceVault->saveDevice(trusttest::savedNumber(1)));
  owner.app->action(idDevices);
  owner.app->action(idConnectSaved);
  EXPECT_EQ(owner.state().statusLine, "Stop eerst de inkomende verbinding via Vaste toegang.");
  // A refused start leaves the owner on the screen where it was asked, without passing through the
  // wait screen.
  EXPECT_EQ(owner.state().screen, screenDevices);

  owner.app->action(idStopPermanent);
  // The stop does not have to be complete when the action returns. Sharing is refused while the
  // service is active, so the end is waited for.
  ASSERT_TRUE(driver.until([&] { return !owner.state().permanent->active(); }));
  owner.app->action(idBack);
  owner.app->action(idShare);
  EXPECT_EQ(owner.state().screen, screenShare) << owner.state().statusLine;
}

TEST_F(PermanentAccess, OneTimeSharingKeepsPairedHelpersOut) {
  pair(helper);
  helperStops();
  owner.app->action(idBack);
  owner.app->action(idShare);
  ASSERT_EQ(owner.state().screen, screenShare);
  // Sharing counts as busy from the moment it is offered, before anyone has joined.
  EXPECT_TRUE(owner.app->sessionBusy());
  helper.app->action(idDevices);
  helper.app->action(idConnectSaved);
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenHome; }));
  // The helper hears that the pc is occupied and not that it cannot be reached, so the service
  // keeps answering during one-time sharing.
  EXPECT_EQ(helper.state().statusLine, "Deze pc is bezet.");
}

TEST_F(PermanentAccess, TheThirtyThirdHelperIsRefused) {
  ASSERT_TRUE(owner.deviceVault->update([](deviceData& d) -> Status {
    // The list is optional and unset at first, so it has to be created before anything can be
    // added.
    d.Helpers.emplace();
    // Numbers 1 to 32 fill the list exactly, which makes the helper paired below the thirty-third.
    for (int n = 1; n <= 32; ++n) d.Helpers->push_back(trusttest::helperNumber(n));
    return {};
  }));
  keepAvailable(owner);
  pasteAndAsk(helper, issueCode(true));
  owner.app->action(idAllow);
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenHome; }));
  // The owner did allow it, so the refusal comes from storing and gets another text than a denied
  // question.
  EXPECT_EQ(helper.state().statusLine, "Koppeling kon niet worden opgeslagen.");
  EXPECT_EQ(owner.deviceVault->snapshot().Helpers->size(), 32u);
  ASSERT_TRUE(driver.until([&] { return owner.state().screen == screenAccess; }));
  EXPECT_EQ(owner.state().helperList.size(), 32u);
  EXPECT_FALSE(owner.state().permanent->active());
}

TEST_F(PermanentAccess, PairingThatCannotBeStoredLocallyIsNotJoined) {
  keepAvailable(owner);
  pasteAndAsk(helper, issueCode(true));
  // Set after the question has come and before the answer, so that the write of the new pairing is
  // the one that fails.
  helper.storage.state->failReplace = true;
  owner.app->action(idAllow);
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenHome; }));
  // The storage error follows the colon, so only the start is compared.
  EXPECT_TRUE(helper.state().statusLine.starts_with("Koppeling niet lokaal opgeslagen: ")) << helper.state().statusLine;
  EXPECT_FALSE(helper.deviceVault->snapshot().Saved.has_value());
}

TEST_F(PermanentAccess, SettingsWhoseWriteFailsLeaveAutostartAsItWas) {
  owner.app->action(idAccess);
  owner.controls.setChecked(idKeepAvailable, true);
  owner.controls.setChecked(idAutostart, true);
  owner.controls.type(idAddress, "127.0.0.1");
  // Makes the vault's write fail while the autostart switch still works, so the save breaks off
  // between the two.
  owner.storage.state->failReplace = true;
  owner.app->action(idSaveSettings);
  EXPECT_EQ(owner.startup.calls, (std::vector<bool>{true, false}));  // switched on, then back
  EXPECT_FALSE(owner.state().statusLine.empty());
  EXPECT_NE(owner.state().statusLine, "Instellingen opgeslagen. Minimaliseer het venster om bereikbaar te blijven.");
  const deviceData kept = owner.deviceVault->snapshot();
  // The settings in memory must not run ahead of what was stored: after a failed write the
  // snapshot still has the old values.
  EXPECT_FALSE(kept.Enabled);
  EXPECT_FALSE(kept.Startup);
  EXPECT_FALSE(owner.state().permanent);

  // The switch itself refusing: nothing is stored, nothing undone.
  owner.storage.state->failReplace = false;
  owner.startup.fail = true;
  owner.startup.calls.clear();
  owner.app->action(idSaveSettings);
  EXPECT_EQ(owner.state().statusLine, "Toegang geweigerd.");
  // A single call: the switch failed, so there is nothing to turn back and no second call with
  // false.
  EXPECT_EQ(owner.startup.calls, (std::vector<bool>{true}));
  EXPECT_FALSE(owner.deviceVault->snapshot().Enabled);

  // Saved: the switch is called only when the choice changes.
  owner.startup.fail = false;
  owner.startup.calls.clear();
  owner.app->action(idSaveSettings);
  EXPECT_TRUE(owner.deviceVault->snapshot().Startup);
  owner.app->action(idSaveSettings);
  // Two saves but one call: the second finds autostart stored as on and leaves the switch alone.
  EXPECT_EQ(owner.startup.calls, (std::vector<bool>{true}));
}

TEST_F(PermanentAccess, SettingsValidationAndSwitchingOff) {
  owner.app->action(idAccess);
  owner.controls.setChecked(idKeepAvailable, true);
  for (const char* bad : {"", "8.8.8.8", "pc.local", "127.0.0.1:44993"}) {
    // Refused here are an empty address, a public one, a host name, and an address with a port,
    // since this field takes the address alone.
    owner.controls.type(idAddress, bad);
    owner.app->action(idSaveSettings);
    EXPECT_EQ(owner.state().statusLine, "Kies een geldig lokaal IPv4-adres.") << bad;
  }
  EXPECT_FALSE(owner.deviceVault->snapshot().Enabled);

  owner.app->action(idNewPairCode);
  // The refused saves left no service running, so no code can be issued.
  EXPECT_EQ(owner.state().statusLine, "Schakel vaste toegang in en sla de instellingen eerst op.");

  keepAvailable(owner);
  const std::string code = issueCode(true);
  EXPECT_TRUE(code.starts_with("KLP1/"));
  // Off with an empty address: stored, the service closed, the code gone.
  owner.controls.setChecked(idKeepAvailable, false);
  // An empty address was refused above with the box ticked; with the box off it is accepted and
  // stored.
  owner.controls.type(idAddress, "");
  owner.app->action(idSaveSettings);
  EXPECT_EQ(owner.state().statusLine, "Instellingen opgeslagen. Minimaliseer het venster om bereikbaar te blijven.");
  EXPECT_FALSE(owner.state().permanent);
  // The code belonged to the service that has just closed, so it must not stay on the screen.
  EXPECT_EQ(owner.controls.text(idShowCode), "");
  EXPECT_EQ(owner.deviceVault->snapshot().BindIP, "");
  EXPECT_TRUE(owner.paint().labelWith("Uitgeschakeld"));
}

TEST_F(PermanentAccess, SavedButNotReachableWhenTheServiceCannotStart) {
  owner.app->action(idAccess);
  owner.controls.setChecked(idKeepAvailable, true);
  owner.controls.type(idAddress, "100.64.0.1");  // allowed, but on no interface here
  owner.app->action(idSaveSettings);
  EXPECT_TRUE(owner.state().statusLine.starts_with("Opgeslagen, maar nog niet bereikbaar. "))
      << owner.state().statusLine;
  // The choice is kept although the service could not start, so a later start can try it again.
  EXPECT_TRUE(owner.deviceVault->snapshot().Enabled);
  EXPECT_FALSE(owner.state().permanent);
  owner.app->action(idNewPairCode);
  EXPECT_EQ(owner.state().statusLine, "Schakel vaste toegang in en sla de instellingen eerst op.");
}

TEST_F(PermanentAccess, FirstStartAfterTheWindowShows) {
  // Being switched off is no failure: the call succeeds and leaves no service behind.
  ASSERT_TRUE(owner.app->startPermanent());  // switched off: nothing to start
  EXPECT_FALSE(owner.state().permanent);
  auto settings = [&](const char* address) {
    // Writes to the vault directly, because saving through the screen would start the service by
    // itself.
    ASSERT_TRUE(owner.deviceVault->update([&](deviceData& d) -> Status {
      d.Enabled = true;
      d.BindIP = address;
      return {};
    }));
  };
  settings("100.64.0.1");
  EXPECT_FALSE(owner.app->startPermanent());
  EXPECT_EQ(owner.state().statusLine, "Vaste toegang nog niet bereikbaar. Controleer het netwerkadres.");
  settings("127.0.0.1");
  // A failed start leaves nothing in the way: the same instance succeeds once the address is one
  // it can listen on.
  ASSERT_TRUE(owner.app->startPermanent());
  ASSERT_TRUE(owner.state().permanent);
  EXPECT_EQ(owner.state().permanent->status(), "Bereikbaar voor gekoppelde helpers");
}

TEST_F(PermanentAccess, SavingSettingsWhileAHelperIsConnectedEndsTheSession) {
  pair(helper);
  // Nothing was changed on the screen; saving alone is enough to end the session.
  owner.app->action(idSaveSettings);
  EXPECT_EQ(owner.state().statusLine, "Instellingen opgeslagen. Minimaliseer het venster om bereikbaar te blijven.");
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenHome; }));
  // There is still a service after the save, but without a session.
  EXPECT_FALSE(owner.state().permanent->active());
  EXPECT_EQ(owner.controls.text(idShowCode), "");
}

TEST_F(PermanentAccess, UnansweredQuestionReturnsToThePreviousScreen) {
  AppTimings quick = fastAppTimings();
  // Short enough for the question to run out during the test, since nobody answers it.
  quick.permanent.question = 300ms;
  Side& impatient = driver.add(quick, {}, {}, "Thuis-pc");
  keepAvailable(impatient);
  impatient.app->action(idBack);
  // The steps are written out because issueCode() works on the owner, while the code here must
  // come from the third side.
  impatient.controls.select(idMode, 0);
  impatient.app->action(idAccess);
  impatient.app->action(idNewPairCode);
  const std::string code = impatient.controls.text(idShowCode);
  // Back to the home screen, so that this is the screen to return to when the question lapses.
  impatient.app->action(idBack);
  helper.app->action(idDevices);
  helper.controls.type(idCode, code);
  helper.app->action(idConnect);
  ASSERT_TRUE(driver.until([&] { return impatient.state().screen == screenAskAccess; }));
  ASSERT_TRUE(driver.until([&] { return impatient.state().screen == screenHome; }));
  EXPECT_FALSE(impatient.state().pendingQuestion);
  ASSERT_TRUE(driver.until([&] { return helper.state().screen == screenHome; }));
  // For the helper, a question that ran out reads the same as a refusal.
  EXPECT_EQ(helper.state().statusLine, "Koppeling niet toegestaan.");
}

}  // namespace
}  // namespace kolibrant::apptest
