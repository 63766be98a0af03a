// Controls, layout tables and painting, checked against the recorded commands.

#include <gtest/gtest.h>

#include "app/harness.h"
#include "app/look/screens.h"
#include "app/one_time/flows.h"

namespace kolibrant::apptest {
namespace {

// A UI without an application around it, for screens that are set up by hand.
struct Bench {
  // The addresses go into the state before createControls runs, because that call fills the
  // address list from them. Set afterwards, they would leave the list empty.
  explicit Bench(int dpi = 96, std::vector<std::string> addresses = {"127.0.0.1"}) : window(wakes) {
    ui = std::make_unique<Ui>(controls, window, dpi, LocalScreen{}, fastAppTimings());
    ui->state.localAddresses = std::move(addresses);
    createControls(*ui);
  }
  // This body runs before the members are destroyed, so the queue is closed and the background
  // tasks have ended while the Ui and the recorders still exist.
  ~Bench() {
    ui->queue->close();
    ui->tasks.waitAll();
  }
  // W and H are in 96-dpi units, not in device pixels: at 144 dpi a width of 960 still puts Stop
  // at 960 - 205 = 755 units, which is pixel 1133. Nothing is laid out or painted here, so a test
  // calls layout or paint afterwards.
  void size(int W, int H) {
    ui->state.clientWidth = W;
    ui->state.clientHeight = H;
  }
  // Besides returning the recorded commands, painting updates state.frameRect, which screenInput
  // needs to map the mouse. A test that sends clicks therefore paints first, even if it ignores
  // the canvas.
  RecordingCanvas paint() {
    RecordingCanvas canvas;
    app::paint(*ui, canvas);
    return canvas;
  }
  // The order of these members matters. The window is built from wakes, and ui, declared last, is
  // destroyed first, while the controls and the window it was given are still there.
  WakeSignal wakes;
  RecordingControls controls;
  RecordingWindow window;
  std::unique_ptr<Ui> ui;
};

// Only the size matters to layout and to the recording canvas, which keeps no pixels.
std::shared_ptr<const bitmap> frameOf(int w, int h) { return std::make_shared<const bitmap>(bitmap{w, h, {}}); }

// A viewer that may only watch: with it, layout leaves the text row hidden. For a session with
// control the tests use the remote of Controlling or PlainControlling instead.
std::shared_ptr<viewer> watchingViewer() { return pinnedViewer("127.0.0.1:9", Sha256{}, "s"); }

TEST(Screens, ControlsInTheirOrderWithClassesStylesAndLimits) {
  Bench b;
  // The permanent-access controls follow those of the home and session screens.
  EXPECT_EQ(b.controls.order, (std::vector<int>{101, 105, 102, 104, 107, 108, 109, 110, 112, 113, 114, 103, 106, 111, 120,
                                                125, 122, 121, 123, 124, 201, 202, 203, 207, 208, 209, 210, 213, 214, 216, 217, 204, 215, 205,
                                                206, 211, 212, 218, 219}));
  struct Row {
    int id;
    std::string className, text;
    std::uint32_t style, exStyle;
  };
  // The table covers the home and session controls except 120. That one and the controls from 201
  // up are checked only for their place in the creation order above.
  const Row rows[] = {
      {101, "COMBOBOX", "", 0x00200002, 0}, {105, "COMBOBOX", "", 0x0003, 0},
      {102, "BUTTON", "Scherm delen", 0x000B, 0}, {104, "BUTTON", "Verbinden", 0x000B, 0},
      {107, "BUTTON", "Code kopiëren", 0x000B, 0}, {108, "BUTTON", "Sessie stoppen", 0x000B, 0},
      {109, "BUTTON", "Toestaan", 0x000B, 0}, {110, "BUTTON", "Weigeren", 0x000B, 0},
      {112, "BUTTON", "Tekst sturen", 0x000B, 0}, {113, "BUTTON", "Enter", 0x000B, 0},
      {114, "BUTTON", "Backspace", 0x000B, 0}, {103, "EDIT", "", 0x0080, 0x200},
      {106, "EDIT", "", 0x0880, 0x200}, {111, "EDIT", "", 0x0080, 0x200},
      {125, "BUTTON", "Speciale toetsen…", 0x000B, 0}, {122, "BUTTON", "Ware grootte", 0x000B, 0},
      {121, "BUTTON", "Volledig scherm", 0x000B, 0}, {123, "SCROLLBAR", "", 0x0000, 0},
      {124, "SCROLLBAR", "", 0x0001, 0},
  };
  for (const Row& r : rows) {
    const ControlRecord& c = b.controls[r.id];
    EXPECT_EQ(c.className, r.className) << r.id;
    EXPECT_EQ(c.style, r.style) << r.id;
    EXPECT_EQ(c.exStyle, r.exStyle) << r.id;
    // Only a button's text is compared. The empty text in the other rows just fills the column.
    if (r.className == "BUTTON") {
      EXPECT_EQ(c.text, r.text) << r.id;
    }
    // Creation leaves these controls hidden; a later layout call shows those that belong to the
    // screen.
    EXPECT_FALSE(c.visible) << r.id;
  }
  // Both code fields have the same limit, so a code that fits in the field that shows it also fits
  // in the field where the helper enters it.
  EXPECT_EQ(b.controls[idCode].limit, 220);
  EXPECT_EQ(b.controls[idShowCode].limit, 220);
  EXPECT_EQ(b.controls[idText].limit, 512);
  EXPECT_EQ(b.controls[idCode].font, Font::code);
  EXPECT_EQ(b.controls[idShowCode].font, Font::code);
  EXPECT_EQ(b.controls[idMode].items, (std::vector<std::string>{"Alleen meekijken", "Meekijken en bedienen"}));
  // The first entry is watching only, so sharing gives no control unless the user picks the second
  // entry.
  EXPECT_EQ(b.controls[idMode].selection, 0);
  EXPECT_EQ(b.controls[idAddress].items, (std::vector<std::string>{"127.0.0.1"}));
  EXPECT_EQ(b.controls[idAddress].selection, 0);

  // Without addresses there is nothing to preselect, so the selection must be -1 and not 0.
  Bench none(96, {});
  EXPECT_TRUE(none.controls[idAddress].items.empty());
  EXPECT_EQ(none.controls[idAddress].selection, -1);
}

TEST(Screens, FirstStatusDependsOnTheAddresses) {
  WakeSignal wakes;
  RecordingControls controls;
  RecordingWindow window(wakes);
  Application with(controls, window, nullptr, 96, {"127.0.0.1"}, {}, fastAppTimings());
  EXPECT_EQ(with.state().statusLine, "De verbinding werkt via je lokale netwerk of VPN.");
  RecordingControls otherControls;
  Application without(otherControls, window, nullptr, 60, {}, {}, fastAppTimings());
  EXPECT_EQ(without.state().statusLine, "Vul links het lokale IPv4-adres van deze pc in om hulp te ontvangen.");
  EXPECT_EQ(without.dpi(), 96);  // below 72 counts as 96
  EXPECT_FALSE(without.paintable());
}

// One bench goes through all the screens, with a new layout after each change of state. That way
// the test also catches a control that an earlier screen showed and a later one fails to hide.
TEST(Screens, LayoutPlacesScaledRowsAndHidesTheRest) {
  Bench b(144);
  b.size(960, 700);
  layout(*b.ui);
  // col = 438; address at 56, 334, 390 x 148 units: each scaled apart, as MoveWindow takes them.
  EXPECT_EQ(b.controls[idAddress].placed, (rect{84, 501, 84 + 585, 501 + 222}));
  for (int id : {idAddress, idMode, idShare, idCode, idConnect}) EXPECT_TRUE(b.controls.visible(id)) << id;
  for (int id : {idShowCode, idCopy, idStop, idAllow, idDeny, idText}) EXPECT_FALSE(b.controls.visible(id)) << id;
  EXPECT_FALSE(*b.ui->sessionBusy);

  UiState& s = b.ui->state;
  s.screen = screenShare;
  layout(*b.ui);
  for (int id : {idShowCode, idCopy, idStop}) EXPECT_TRUE(b.controls.visible(id)) << id;
  EXPECT_FALSE(b.controls.visible(idAllow));
  EXPECT_FALSE(b.controls.visible(idAddress));
  EXPECT_TRUE(*b.ui->sessionBusy);
  // With a question pending and connected set, the buttons to allow and deny appear, and the code
  // and its copy button make way.
  s.pendingQuestion = std::make_shared<question>(question{"127.0.0.1", std::make_shared<AnswerSlot>(), Context()});
  s.connected = true;
  layout(*b.ui);
  EXPECT_TRUE(b.controls.visible(idAllow) && b.controls.visible(idDeny));
  EXPECT_FALSE(b.controls.visible(idShowCode) || b.controls.visible(idCopy));

  s.screen = screenView;
  s.pendingQuestion = nullptr;
  s.activeViewer = watchingViewer();
  layout(*b.ui);
  EXPECT_TRUE(b.controls.visible(idStop));
  EXPECT_FALSE(b.controls.visible(idText));
  // Stop sits in the header band: W - 205, 18, 174 x 38.
  EXPECT_EQ(b.controls[idStop].placed, (rect{1133, 27, 1133 + 261, 27 + 57}));
  // Our host takes the helper's own keys: the menu of special keys instead of the text row.
  Controlling controlling;
  s.activeViewer = controlling.remote;
  layout(*b.ui);
  for (int id : {idText, idSendText, idEnter, idBackspace}) EXPECT_FALSE(b.controls.visible(id)) << id;
  EXPECT_TRUE(b.controls.visible(idSpecialKeys));
  // A host that offers no direct control keeps the text row.
  PlainControlling plain;
  s.activeViewer = plain.remote;
  layout(*b.ui);
  for (int id : {idText, idSendText, idEnter, idBackspace}) EXPECT_TRUE(b.controls.visible(id)) << id;
  EXPECT_FALSE(b.controls.visible(idSpecialKeys));

  s.screen = screenDevices;
  layout(*b.ui);
  // Of the home and session controls, the devices screen keeps only the code and its button.
  for (int id : {idAddress, idMode, idShare, idShowCode, idCopy, idStop, idAllow, idDeny, idText, idSendText, idEnter,
                 idBackspace}) {
    EXPECT_FALSE(b.controls.visible(id)) << id;
  }
  EXPECT_TRUE(b.controls.visible(idCode) && b.controls.visible(idConnect));
  // The viewer and connected are both still set at this point, so the flag follows the screen and
  // not what is left of a session.
  EXPECT_FALSE(*b.ui->sessionBusy);
}

// W and H are the client size in units, fw and fh the size of the received frame, and expected the
// drawn rectangle in device pixels, with R and B one past the last pixel.
struct FrameCase {
  int dpi, W, H;
  bool control;
  int fw, fh;
  rect expected;
};

TEST(Screens, FrameIsLetterBoxedIntoTheArea) {
  // The area starts at 20, 92 and measures W - 40 by H - 166 units. In the first case that is 920
  // x 534; 1920 x 1080 fits as 920 x 517.5, cut to 517, and half of the 17 spare rows, cut to 8,
  // puts the top at 100. In the second case the height decides: 535 rows give a width of 668.75,
  // cut to 668, centred from 138.
  const FrameCase cases[] = {
      {96, 960, 700, false, 1920, 1080, {20, 100, 940, 617}},
      {96, 944, 701, true, 1280, 1024, {138, 92, 806, 627}},
      {144, 960, 700, false, 1920, 1080, {30, 150, 1410, 926}},
      {96, 881, 761, false, 1366, 768, {20, 153, 861, 625}},
      {120, 1001, 777, true, 800, 600, {116, 115, 1134, 879}},
  };
  Controlling controlling;
  for (const FrameCase& c : cases) {
    Bench b(c.dpi);
    b.size(c.W, c.H);
    UiState& s = b.ui->state;
    s.screen = screenView;
    s.activeViewer = c.control ? controlling.remote : watchingViewer();
    s.lastFrame = frameOf(c.fw, c.fh);
    s.statusLine = "Verbonden  •  Alleen meekijken";
    auto picture = b.paint();
    const auto frames = picture.frames();
    ASSERT_EQ(frames.size(), 1u) << c.dpi << " " << c.W;
    EXPECT_EQ(frames[0].pixels, c.expected) << c.dpi << " " << c.W << "x" << c.H;
    EXPECT_EQ(s.frameRect, c.expected);
    // The index is fixed, so a header with one command more or less makes this fail. Boxes and
    // labels are recorded in units, which is why the numbers below hold at each dpi, while the
    // frame's rectangle is in pixels.
    auto area = std::get<BoxCommand>(picture.commands[5]);  // after the header: 3 boxes, icon, name
    EXPECT_EQ(area.colour, 0x16191Eu);
    EXPECT_EQ(area.h, c.H - 166);  // the bottom row holds the view buttons in every session
    auto status = picture.labelWith(s.statusLine);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->x, 265);
    EXPECT_EQ(status->w, c.W - 494);
    EXPECT_EQ(status->flags, flagEllipsis);
    EXPECT_FALSE(picture.labelWith("Tessaro Studio · 0.5"));
  }
}

TEST(Screens, AboutLineOnEveryScreenButTheViewingOne) {
  // Only the screen is set, so this also checks that the session screens can be painted without a
  // host, viewer or question.
  for (Screen screen : {screenHome, screenShare, screenWait, screenView, screenDevices, screenAccess, screenAskAccess}) {
    Bench b;
    b.size(960, 700);
    b.ui->state.screen = screen;
    auto about = b.paint().labelWith("Tessaro Studio · 0.5");
    EXPECT_EQ(about.has_value(), screen != screenView) << screen;
    if (about) {
      EXPECT_EQ(about->x, 660);
      EXPECT_EQ(about->flags, flagRight);
    }
  }
}

// A watching helper's click points only at a host that offered pointing, so a plain host
// never sees the kind; this viewer's host offered nothing.
TEST(Screens, AWatchingHelpersClickPointsOnlyWhereOffered) {
  Bench b;
  b.size(960, 700);
  UiState& s = b.ui->state;
  s.screen = screenView;
  s.activeViewer = pinnedViewer("127.0.0.1:9", Sha256{}, "s");
  s.inputQueue = std::make_shared<InputQueue>(24);
  s.lastFrame = frameOf(1920, 1080);
  b.paint();
  // Without a drawn frame the click would be dropped for that reason alone, and the empty queue
  // below would prove nothing about pointing.
  ASSERT_NE(s.frameRect, rect{});
  screenInput(*b.ui, "click", 480, 300);
  EXPECT_EQ(s.inputQueue->size(), 0u);
}

TEST(Screens, ClicksCountOnlyOnTheDrawnFrame) {
  Bench b;
  b.size(960, 700);
  UiState& s = b.ui->state;
  s.screen = screenView;
  Controlling controlling;
  s.activeViewer = controlling.remote;
  s.inputQueue = std::make_shared<InputQueue>(24);

  auto before = b.paint();
  EXPECT_TRUE(before.labelWith("Schermbeeld ophalen…"));
  EXPECT_EQ(s.frameRect, rect{});
  screenInput(*b.ui, "click", 100, 100);
  EXPECT_EQ(s.inputQueue->size(), 0u);

  s.lastFrame = frameOf(1920, 1080);
  b.paint();
  ASSERT_EQ(s.frameRect, (rect{20, 100, 940, 617}));  // 920 x 517 in the 534 high area
  screenInput(*b.ui, "click", 480, 99);  // the dark margin above
  screenInput(*b.ui, "click", 940, 300);  // one past the last column
  EXPECT_EQ(s.inputQueue->size(), 0u);
  // The position is divided by the size minus one, so that the last pixel gives exactly 1: (939 -
  // 20) / 919 and (616 - 100) / 516.
  screenInput(*b.ui, "click", 939, 616);
  screenInput(*b.ui, "up", 20, s.frameRect.T);
  ASSERT_EQ(s.inputQueue->size(), 2u);
  Context ctx;
  // The names refer to the corner of the picture, not to the queue. Events come out in the order
  // they were sent, so the click on the last pixel is taken before the "up" on the first.
  auto last = s.inputQueue->take(ctx);
  EXPECT_EQ(last->X, 1.0);
  EXPECT_EQ(last->Y, 1.0);
  auto first = s.inputQueue->take(ctx);
  EXPECT_EQ(first->Kind, "up");
  EXPECT_EQ(first->X, 0.0);
  EXPECT_EQ(first->Y, 0.0);

  // One pixel wide: drawn, but too narrow to map a click.
  s.lastFrame = frameOf(1, 500);
  b.paint();
  // Fitted to 534 rows, the frame is 1.068 wide, cut to 1. Width minus one is then 0, which leaves
  // nothing to divide a click's position by.
  EXPECT_EQ(s.frameRect.R - s.frameRect.L, 1);
  screenInput(*b.ui, "click", s.frameRect.L, s.frameRect.T);
  EXPECT_EQ(s.inputQueue->size(), 0u);

  // Narrower than a pixel: not drawn, and the paint ends before the status line.
  s.lastFrame = frameOf(1, 5000);
  s.statusLine = "status";
  // Here the fitted width is 534 / 5000, about 0.11, which is cut to 0.
  auto tiny = b.paint();
  EXPECT_TRUE(tiny.frames().empty());
  // The rectangle of the previous paint must not survive, or clicks would be mapped onto a picture
  // that is no longer drawn.
  EXPECT_EQ(s.frameRect, rect{});
  EXPECT_FALSE(tiny.labelWith("status"));

  // Only the viewing screen takes mouse input.
  s.lastFrame = frameOf(1920, 1080);
  // This paint restores a valid rectangle, and the screen changes without another paint. The point
  // lies inside that rectangle, so only the check on the screen can reject the click.
  b.paint();
  s.screen = screenShare;
  screenInput(*b.ui, "click", 480, 300);
  EXPECT_EQ(s.inputQueue->size(), 0u);
}

TEST(Screens, ShareScreenTextsFollowTheState) {
  Bench b;
  b.size(960, 700);
  UiState& s = b.ui->state;
  s.screen = screenShare;
  s.statusLine = "Wachten op een helper…";
  auto waiting = b.paint();
  EXPECT_TRUE(waiting.labelWith("Je scherm delen"));
  EXPECT_TRUE(waiting.labelWith("Geef deze eenmalige code aan je helper."));
  EXPECT_TRUE(waiting.labelWith("Wachten op een helper…"));

  s.pendingQuestion = std::make_shared<question>(question{"10.0.0.7", std::make_shared<AnswerSlot>(), Context()});
  auto asking = b.paint();
  auto message = asking.labelWith("Verbindingsverzoek van 10.0.0.7. Wil je deze helper toelaten?");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->font, Font::strong);
  // The status line still holds this text; the question takes its place for as long as it is
  // pending.
  EXPECT_FALSE(asking.labelWith("Wachten op een helper…"));

  s.pendingQuestion = nullptr;
  s.connected = true;
  auto joined = b.paint();
  EXPECT_TRUE(joined.labelWith("Je scherm wordt gedeeld"));
  EXPECT_FALSE(joined.labelWith("Geef deze eenmalige code aan je helper."));
}

// Enter connects from the code field, sends from the text field and presses the focused
// button of the screen; elsewhere it is left to the control.
TEST(Screens, EnterBecomesAnActionInItsTwoFieldsAndOnButtons) {
  struct Case {
    Screen screen;
    int focused;
    bool consumed;
  };
  // An id counts only on a screen where it has a task: idStop is taken while waiting but not at
  // home. The 0 is not the id of any control.
  const Case cases[] = {
      {screenHome, idCode, true},      {screenDevices, idCode, true}, {screenShare, idCode, false},
      {screenView, idText, true},      {screenHome, idText, false},   {screenView, idCode, false},
      {screenHome, idAddress, false},  {screenView, 0, false},
      {screenWait, idStop, true},      {screenHome, idStop, false},   {screenDevices, idBack, true},
      {screenAccess, idKeepAvailable, false},
  };
  for (const Case& c : cases) {
    Bench b;
    b.ui->state.screen = c.screen;
    // The code field is empty and there is no viewer or input queue, so true means that the key
    // was taken, not that the action succeeded.
    EXPECT_EQ(enterPressed(*b.ui, c.focused), c.consumed) << c.screen << " " << c.focused;
  }
  // The return value alone does not show that the button was pressed, so this looks at the effect:
  // the devices screen gives way to home.
  Bench back;
  back.ui->state.screen = screenDevices;
  enterPressed(*back.ui, idBack);
  EXPECT_EQ(back.ui->state.screen, screenHome);
}

}  // namespace
}  // namespace kolibrant::apptest
