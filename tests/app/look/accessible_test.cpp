// What a screen reader hears of each screen: the items made from the layout and paint
// commands, their order, roles and names, and the announcements of what changed.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/harness.h"
#include "app/look/accessible.h"
#include "app/look/screens.h"
#include "app/one_time/flows.h"

namespace kolibrant::apptest {
namespace {

using enum Role;

// An item reduced to what is spoken, without its id and place, so that expected lists can be
// written by hand. `==` compares names literally; the star has a meaning only in `matches`.
struct Heard {
  Role role;
  std::string name;  // a name ending in "*" is a beginning
  friend bool operator==(const Heard&, const Heard&) = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& h) { return out << static_cast<int>(h.role) << " " << h.name; }

std::vector<Heard> heard(Ui& ui) {
  std::vector<Heard> out;
  for (const AccessibleItem& item : accessibleItems(ui)) out.push_back({item.role, item.name});
  return out;
}

// Order and number count as well as the items: a missing or extra one fails at the size check,
// before any index is used. Only a star in `want` is special, and it is cut off before the
// comparison: "Kantoor-pc · KL-*" takes any name that begins with "Kantoor-pc · KL-".
bool matches(const std::vector<Heard>& got, const std::vector<Heard>& want) {
  if (got.size() != want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::string& name = want[i].name;
    const bool same = name.ends_with("*") ? got[i].name.starts_with(name.substr(0, name.size() - 1)) : got[i].name == name;
    if (got[i].role != want[i].role || !same) return false;
  }
  return true;
}

// The answer slot is new and nothing waits on it, so a test can answer through the screen's button
// or Escape without a host behind the question.
std::shared_ptr<question> asking(const std::string& peer) {
  return std::make_shared<question>(question{peer, std::make_shared<AnswerSlot>(), Context()});
}

// A new question takes the focus to "Toestaan", with "Weigeren" next, and is announced
// once as an alert on its own words; answering it announces the new status line.
TEST(Accessible, AQuestionIsAnnouncedOnceAndFocusesToestaan) {
  // `peer` is what the question holds and `words` what must be heard: the share screen puts a
  // sentence around the address, the pairing screen reads the text as it is. An empty `after` ends
  // the row before the refusal.
  struct Case {
    Screen screen;
    std::string peer, words, after;
  };
  const Case cases[] = {
      {screenShare, "127.0.0.20", "Verbindingsverzoek van 127.0.0.20. Wil je deze helper toelaten?",
       "Verzoek geweigerd. Wachten op een helper…"},
      {screenAskAccess, "Lena wil deze pc blijvend bedienen.", "Lena wil deze pc blijvend bedienen.", ""},
  };
  for (const Case& c : cases) {
    ScreenBench b;
    UiState& s = b.ui->state;
    s.statusLine = "Wachten op een helper…";
    b.show(c.screen);
    // Showing the screen may announce something itself; cleared here, the list counts from the
    // question on.
    b.window.announcements.clear();
    s.pendingQuestion = asking(c.peer);
    // The question is put into the state by hand, so nothing else lays the screen out again; the
    // focus and the announcement are checked against this call.
    layout(*b.ui);
    EXPECT_EQ(b.controls.focused, idAllow) << c.screen;
    ASSERT_EQ(b.window.announcements.size(), 1u) << c.screen;
    // The second value is an index into `accessibleItems`, not a control id, so it fits only the
    // list as the screen stands now.
    const auto [what, index] = b.window.announcements[0];
    EXPECT_EQ(what, Announcement::alert);
    const auto items = accessibleItems(*b.ui);
    ASSERT_LT(index + 2, items.size());
    EXPECT_EQ(items[index].name, c.words);
    EXPECT_EQ(items[index].role, text);
    EXPECT_EQ(items[index + 1].id, idAllow);
    EXPECT_EQ(items[index + 2].id, idDeny);

    b.ui->repaint();  // the countdown's repaint tells nothing new
    EXPECT_EQ(b.window.announcements.size(), 1u) << c.screen;
    if (c.after.empty()) continue;
    action(*b.ui, idDeny);
    ASSERT_EQ(b.window.announcements.size(), 2u) << c.screen;
    EXPECT_EQ(b.window.announcements[1].first, Announcement::nameChanged);
    // The list is built anew, because refusing took the question and its buttons away and brought
    // the status line back; the earlier `items` no longer match the new index.
    EXPECT_EQ(accessibleItems(*b.ui).at(b.window.announcements[1].second).name, c.after);
  }
}

// A status line is announced where it shows, once per new text.
TEST(Accessible, ANewStatusLineIsAnnouncedOnce) {
  ScreenBench b;
  UiState& s = b.ui->state;
  b.show(screenHome);
  b.window.announcements.clear();
  // Three writes but two texts: the second "Sessie gestopt." equals the first and must stay
  // silent, which leaves two announcements. Only `repaint` follows each write, so a new status
  // must be noticed without a new layout.
  for (const std::string line : {"Sessie gestopt.", "Sessie gestopt.", "Code gekopieerd. Deel deze met de bedoelde helper."}) {
    s.statusLine = line;
    b.ui->repaint();
  }
  ASSERT_EQ(b.window.announcements.size(), 2u);
  EXPECT_EQ(b.window.announcements[0].first, Announcement::nameChanged);
  const auto items = accessibleItems(*b.ui);
  EXPECT_EQ(items.at(b.window.announcements[1].second).name, "Code gekopieerd. Deel deze met de bedoelde helper.");
  EXPECT_EQ(items.back().name, "Code gekopieerd. Deel deze met de bedoelde helper.");
}

// When the screen changes under the focus, the focus goes to the new screen's first
// control in Tab order.
TEST(Accessible, TheFocusNeverStaysOnAHiddenControl) {
  // `then` is where the focus must be once `to` is shown. With the focus on `idShare` at home, the
  // devices screen has no such control, so the focus moves on to `idConnect`.
  struct Case {
    Screen from;
    int focused;
    Screen to;
    int then;
  };
  const Case cases[] = {
      {screenHome, idShare, screenDevices, idConnect},
      {screenDevices, idBack, screenHome, idAddress},
      {screenHome, idAddress, screenAccess, idAddress},  // shown on both: it stays
      {screenShare, idCopy, screenWait, idStop},
  };
  for (const Case& c : cases) {
    ScreenBench b;
    b.show(c.from);
    // Placed after the first layout, so that only the change of screen can move it.
    b.controls.focused = c.focused;
    b.show(c.to);
    EXPECT_EQ(b.controls.focused, c.then) << c.from << " to " << c.to;
    EXPECT_TRUE(b.controls.visible(b.controls.focused)) << c.from << " to " << c.to;
  }
}

// Escape means "Terug", or "Weigeren" while a question waits; elsewhere it is left alone.
TEST(Accessible, EscapeGoesBackOrRefuses) {
  // `consumed` tells an Escape that did something from one left alone. History goes back to the
  // access screen, not to home, and a refusal is consumed although the share screen stays.
  struct Case {
    Screen screen;
    bool asked;
    bool consumed;
    Screen after;
  };
  const Case cases[] = {
      {screenDevices, false, true, screenHome},  {screenAccess, false, true, screenHome},
      {screenHistory, false, true, screenAccess}, {screenShare, true, true, screenShare},
      {screenShare, false, false, screenShare},   {screenHome, false, false, screenHome},
      {screenView, false, false, screenView},
  };
  for (const Case& c : cases) {
    ScreenBench b;
    if (c.asked) b.ui->state.pendingQuestion = asking("10.0.0.7");
    b.show(c.screen);
    EXPECT_EQ(escapePressed(*b.ui), c.consumed) << c.screen;
    EXPECT_EQ(b.ui->state.screen, c.after) << c.screen;
    // Holds for every row: a refused question is cleared, and the other rows never had one.
    EXPECT_EQ(b.ui->state.pendingQuestion, nullptr) << c.screen;
  }
}

// Every screen, as a screen reader hears it: each painted text, each control under its
// caption, the remote picture named after its pc.
TEST(Accessible, EveryScreenIsHeardInReadingOrder) {
  // `status` repeats the line that the loop below puts into the state, so the two must change
  // together.
  const Heard brand{text, "Kolibrant"}, maker{text, "Tessaro Studio · *"}, status{text, "Wachten op een helper…"};
  struct Case {
    const char* what;
    std::function<void(UiState&)> setup;
    Screen screen;
    std::vector<Heard> heard;
  };
  // A caption beside a field is heard twice, once as a text and once as the name of the field. On
  // the share screen a waiting question and its buttons stand where the status line was, so
  // `status` is absent from that row. The view screen goes without `maker`.
  const Case cases[] = {
      {"home", {}, screenHome,
       {brand, maker, {text, "Jouw pc."}, {text, "Jouw controle."}, {text, "Hulp op afstand, op jouw voorwaarden."},
        {text, "Hulp ontvangen"}, {text, "Netwerkadres van deze pc"}, {comboBox, "Netwerkadres van deze pc"},
        {text, "Toegang voor de helper"}, {comboBox, "Toegang voor de helper"}, {pushButton, "Scherm delen"},
        {pushButton, "Mijn apparaten"}, {text, "Hulp geven"}, {text, "Sessie- of koppelcode van de andere pc"},
        {editableText, "Sessie- of koppelcode van de andere pc"},
        {text, "Plak de volledige code. De andere persoon krijgt daarna een verzoek om je toe te laten."},
        {pushButton, "Verbinden"}, {pushButton, "Vaste toegang"}, status}},
      {"share", {}, screenShare,
       {brand, maker, {text, "Je scherm delen"}, {text, "Geef deze eenmalige code aan je helper."},
        {editableText, "Geef deze eenmalige code aan je helper."}, {pushButton, "Code kopiëren"},
        {text, "Geef deze code alleen aan iemand die je kent en vertrouwt."}, status, {pushButton, "Sessie stoppen"}}},
      {"share, asked", [](UiState& s) { s.pendingQuestion = asking("127.0.0.20"); }, screenShare,
       {brand, maker, {text, "Je scherm delen"}, {text, "Geef deze eenmalige code aan je helper."},
        {editableText, "Geef deze eenmalige code aan je helper."}, {pushButton, "Code kopiëren"},
        {text, "Geef deze code alleen aan iemand die je kent en vertrouwt."},
        {text, "Verbindingsverzoek van 127.0.0.20. Wil je deze helper toelaten?"}, {pushButton, "Toestaan"},
        {pushButton, "Weigeren"}, {pushButton, "Sessie stoppen"}}},
      {"share, joined", [](UiState& s) { s.connected = true; }, screenShare,
       {brand, maker, {text, "Je scherm wordt gedeeld"}, status, {pushButton, "Sessie stoppen"}}},
      {"wait", {}, screenWait, {brand, maker, {text, "Verbinding aanvragen"}, status, {pushButton, "Sessie stoppen"}}},
      {"view, waiting for the picture", [](UiState& s) { s.viewedPc = "127.0.0.20:50123"; }, screenView,
       {brand, {pushButton, "Sessie stoppen"}, {text, "Schermbeeld ophalen…"}, {pushButton, "Ware grootte"},
        {pushButton, "Volledig scherm"}, status}},
      {"view",
       [](UiState& s) {
         // The picture has a size but no pixels, which is enough here: its presence turns the
         // waiting text of the row above into a graphic named after `viewedPc`.
         s.viewedPc = "127.0.0.20:50123";
         s.lastFrame = std::make_shared<const bitmap>(bitmap{1920, 1080, {}});
       },
       screenView,
       {brand, {pushButton, "Sessie stoppen"}, {graphic, "Scherm van 127.0.0.20:50123"}, {pushButton, "Ware grootte"},
        {pushButton, "Volledig scherm"}, status}},
      {"devices", {}, screenDevices,
       {brand, maker, {text, "Mijn apparaten"}, {text, "Opgeslagen pc"}, {comboBox, "Opgeslagen pc"}, {text, "Naam"},
        {editableText, "Naam"}, {pushButton, "Verbinden"}, {pushButton, "Wijzigingen opslaan"},
        {pushButton, "Status controleren"}, {text, "Netwerkadres en poort"}, {editableText, "Netwerkadres en poort"},
        {pushButton, "Vergeten"}, status, {text, "Nieuwe pc koppelen: plak de KLP1-koppelcode"},
        {editableText, "Nieuwe pc koppelen: plak de KLP1-koppelcode"}, {pushButton, "Verbinden"},
        {pushButton, "Terug"}, {text, "Gebruik dezelfde netwerkverbinding of VPN. Bij een gewijzigd IP-adres kun je het adres hierboven bijwerken."}}},
      {"access", {}, screenAccess,
       {brand, maker, {text, "Vaste toegang tot deze pc"}, {text, "Kantoor-pc · KL-*"},
        {checkBox, "Deze pc beschikbaar houden voor gekoppelde helpers"},
        {checkBox, "Kolibrant starten na aanmelden bij Windows"}, {text, "Netwerkadres (LAN / VPN)"},
        {comboBox, "Netwerkadres (LAN / VPN)"}, {pushButton, "Instellingen opslaan"},
        {text, "Rechten voor de nieuwe koppeling"}, {comboBox, "Rechten voor de nieuwe koppeling"},
        {pushButton, "Nieuwe koppelcode"}, {pushButton, "Geschiedenis"},
        {text, "Koppelcode · 15 minuten geldig · eenmalig lokaal bevestigen"},
        {editableText, "Koppelcode · 15 minuten geldig · eenmalig lokaal bevestigen"}, {pushButton, "Code kopiëren"},
        {text, "Helpers met blijvende toegang"}, {comboBox, "Helpers met blijvende toegang"},
        {pushButton, "Toegang intrekken"}, {pushButton, "Verbinding stoppen"}, status, {pushButton, "Terug"},
        {text, "Uitgeschakeld"}}},
      {"pairing question", [](UiState& s) { s.pendingQuestion = asking("Lena wil deze pc blijvend bedienen."); },
       screenAskAccess,
       {brand, maker, {text, "Vaste toegang toestaan?"}, {text, "Lena wil deze pc blijvend bedienen."},
        {pushButton, "Toestaan"}, {pushButton, "Weigeren"}}},
      {"history", {}, screenHistory,
       {brand, maker, {text, "Geschiedenis"},
        {text, "Wie er met deze pc verbonden was: wanneer, wie, met welke rechten en hoe het eindigde."},
        {list, "Geschiedenis"}, {pushButton, "Terug"}, status}},
  };
  for (const Case& c : cases) {
    ScreenBench b;
    b.ui->state.statusLine = "Wachten op een helper…";
    // The state must be complete before `show`, which lays the screen out from it; set up
    // afterwards, the joined share screen would be laid out as if nobody had joined.
    if (c.setup) c.setup(b.ui->state);
    b.show(c.screen);
    const auto got = heard(*b.ui);
    EXPECT_TRUE(matches(got, c.heard)) << c.what << ":\n" << ::testing::PrintToString(got);
  }
}

// Items lie where the screen draws them: a text in its scaled box, a control where it is
// placed, both at 144 dpi.
TEST(Accessible, ItemsLieWhereTheyAreDrawn) {
  // Built by hand because `ScreenBench` is fixed at 96 dpi, where units and pixels are equal and a
  // missing scale would not show.
  WakeSignal wakes;
  RecordingControls controls;
  RecordingWindow window(wakes);
  Ui ui(controls, window, 144, LocalScreen{}, fastAppTimings());
  ui.state.clientWidth = 960;
  ui.state.clientHeight = 700;
  createControls(ui);
  layout(ui);
  const auto items = accessibleItems(ui);
  const auto share = std::ranges::find(items, idShare, &AccessibleItem::id);
  ASSERT_NE(share, items.end());
  EXPECT_EQ(share->pixels, controls[idShare].placed);
  const auto brand = std::ranges::find(items, std::string("Kolibrant"), &AccessibleItem::name);
  ASSERT_NE(brand, items.end());
  // The rectangle holds edges, not a width and height: 87 x 1.5 = 130.5 becomes 131, 16 x 1.5 =
  // 24, (87 + 225) x 1.5 = 468 and (16 + 48) x 1.5 = 96. The right edge is scaled from its own
  // sum; a rounded width added to the left edge would give 131 + 338 = 469.
  EXPECT_EQ(brand->pixels, (rect{131, 24, 468, 96}));  // (87, 16, 225, 48) units at 1.5
}

}  // namespace
}  // namespace kolibrant::apptest
