// Every screen at the client sizes that the window gets on the screens it must fit (the
// sizes kolibrant.exe measured under Wine, tests/e2e/screen_fit.sh): no two visible controls
// overlap, every control and every text lies inside the client area, and no text runs into a
// control or into another text.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/harness.h"
#include "app/look/screens.h"
#include "app/look/squeeze.h"

namespace kolibrant::apptest {
namespace {

// The client area of the main window, in pixels, as Windows gave it.
struct ClientCase {
  const char* name;
  int dpi;
  int width, height;
};

const ClientCase clientCases[] = {
    {"1920 x 1080 at 96 dpi, 48-pixel taskbar", 96, 952, 733},
    {"1920 x 1080 at 120 dpi, 60-pixel taskbar", 120, 1192, 918},
    {"1920 x 1080 at 144 dpi, 72-pixel taskbar", 144, 1430, 970},
    {"1366 x 768 at 96 dpi, 40-pixel taskbar", 96, 952, 701},
    // Windows 10 and 11 draw a taller frame than Wine (AdjustWindowRectExForDpi for an
    // overlapped window: 16 x 39 pixels at 96 dpi, 18 x 47 at 120, 22 x 56 at 144) around
    // the window that opens at its design size cut to the work area.
    {"1920 x 1080 at 96 dpi, 48-pixel taskbar, Windows' frame", 96, 944, 721},
    {"1920 x 1080 at 120 dpi, 60-pixel taskbar, Windows' frame", 120, 1182, 903},
    {"1920 x 1080 at 144 dpi, 72-pixel taskbar, Windows' frame", 144, 1418, 952},
    {"1366 x 768 at 96 dpi, 40-pixel taskbar, Windows' frame", 96, 944, 689},
    {"1366 x 768 at 120 dpi, 48-pixel taskbar, Windows' frame", 120, 1182, 673},
    // The lowest client height every screen must fit, in the narrowest window (880 units).
    {"530 units high at 120 dpi, the narrowest window", 120, 1080, 663},
};

struct Piece {
  std::string what;
  rect at;  // client pixels
};

bool overlap(const rect& a, const rect& b) { return a.L < b.R && b.L < a.R && a.T < b.B && b.T < a.B; }
bool inside(const rect& a, const rect& area) { return a.L >= area.L && a.T >= area.T && a.R <= area.R && a.B <= area.B; }
// A short window leaves out home's headline and the devices screen's title, and nothing else.
std::vector<std::string> withoutWhatMayGiveWay(std::vector<std::string> designed, const std::vector<std::string>& shown) {
  const std::vector<std::string> mayGiveWay = {"text \"Jouw pc.\"", "text \"Jouw controle.\"",
                                               "text \"Hulp op afstand, op jouw voorwaarden.\"",
                                               "text \"Mijn apparaten\""};
  std::erase_if(designed, [&](const std::string& n) {
    return std::ranges::count(mayGiveWay, n) > 0 && std::ranges::count(shown, n) == 0;
  });
  return designed;
}

std::vector<std::string> named(const std::vector<Piece>& pieces) {
  std::vector<std::string> names;
  for (const Piece& p : pieces) names.push_back(p.what);
  return names;
}
std::string show(const Piece& p) {
  return p.what + " (" + std::to_string(p.at.L) + ", " + std::to_string(p.at.T) + ", " + std::to_string(p.at.R) +
         ", " + std::to_string(p.at.B) + ")";
}

// A UI with recording ports, sized as the window would be.
struct Stage {
  explicit Stage(const ClientCase& c) : window(wakes) {
    ui = std::make_unique<Ui>(controls, window, c.dpi, LocalScreen{}, fastAppTimings());
    ui->state.localAddresses = {"127.0.0.1"};
    ui->state.clientWidth = c.width * 96 / c.dpi;
    ui->state.clientHeight = c.height * 96 / c.dpi;
    ui->state.statusLine = "Opgeslagen, maar nog niet bereikbaar. De andere pc is niet bereikbaar.";
    createControls(*ui);
  }
  ~Stage() {
    ui->queue->close();
    ui->tasks.waitAll();
  }

  // The visible controls; a closed drop-down list covers its field only (its given height
  // includes the list), which is an item of 29 units and the frame around it.
  std::vector<Piece> shownControls() {
    layout(*ui);
    std::vector<Piece> shown;
    for (int id : controls.order) {
      if (!controls.visible(id)) continue;
      rect at = controls[id].placed;
      if (controls[id].className == "COMBOBOX") at.B = at.T + ui->scale(29) + 6;
      shown.push_back({"control " + std::to_string(id), at});
    }
    return shown;
  }
  // The painted texts; those of the header band stand where they stand on any height.
  RecordingCanvas painted() {
    RecordingCanvas canvas;
    paint(*ui, canvas);
    return canvas;
  }
  std::vector<Piece> texts(bool withHeader) {
    std::vector<Piece> drawn;
    for (const Command& command : painted().commands) {
      const auto* l = std::get_if<LabelCommand>(&command);
      if (l == nullptr || l->text.empty() || (!withHeader && l->y < 76)) continue;
      drawn.push_back({"text \"" + l->text + "\"",
                       rect{ui->scale(l->x), ui->scale(l->y), ui->scale(l->x + l->w), ui->scale(l->y + l->h)}});
    }
    return drawn;
  }

  WakeSignal wakes;
  RecordingControls controls;
  RecordingWindow window;
  std::unique_ptr<Ui> ui;
};

std::shared_ptr<question> asking(const std::string& peer) {
  return std::make_shared<question>(question{peer, std::make_shared<AnswerSlot>(), Context()});
}

TEST(ScreenFit, EveryScreenFitsTheClientAreasOfTheScreensItRunsOn) {
  Controlling controlling;
  const std::string pairing =
      "Helper-pc (127.0.0.1) wil deze pc bewaren en voortaan zonder bevestiging meekijken en bedienen, tot je de "
      "toegang intrekt.";
  const std::pair<const char*, std::function<void(UiState&)>> screens[] = {
      {"home", [](UiState& s) { s.screen = screenHome; }},
      {"share", [&](UiState& s) {
         s.screen = screenShare;
         s.activeHost = controlling.sharing;
       }},
      {"share with the question", [&](UiState& s) {
         s.screen = screenShare;
         s.activeHost = controlling.sharing;
         s.pendingQuestion = asking("127.0.0.1");
       }},
      {"share, helper joined", [&](UiState& s) {
         s.screen = screenShare;
         s.activeHost = controlling.sharing;
         s.connected = true;
       }},
      {"waiting", [](UiState& s) { s.screen = screenWait; }},
      {"viewing", [](UiState& s) {
         s.screen = screenView;
         s.activeViewer = pinnedViewer("127.0.0.1:9", Sha256{}, "s");
       }},
      {"viewing with control", [&](UiState& s) {
         s.screen = screenView;
         s.activeViewer = controlling.remote;
         s.lastFrame = std::make_shared<const bitmap>(bitmap{1920, 1080, {}});
       }},
      {"viewing a pc with two monitors", [&](UiState& s) {
         s.screen = screenView;
         s.activeViewer = controlling.remote;
         s.monitorCount = 2;
         s.lastFrame = std::make_shared<const bitmap>(bitmap{1280, 1024, {}});
       }},
      {"devices", [](UiState& s) { s.screen = screenDevices; }},
      {"access", [](UiState& s) { s.screen = screenAccess; }},
      {"history", [](UiState& s) { s.screen = screenHistory; }},
      {"owner's question", [&](UiState& s) {
         s.screen = screenAskAccess;
         s.pendingQuestion = asking(pairing);
       }},
  };
  for (const ClientCase& c : clientCases) {
    for (const auto& [name, setUp] : screens) {
      Stage stage(c);
      setUp(stage.ui->state);
      const std::string where = std::string(c.name) + ", " + name + ": ";
      const rect client{0, 0, c.width, c.height};
      const auto controls = stage.shownControls();
      const auto texts = stage.texts(true);
      // Everything the screen shows at its design size is there, so that a layout that hides
      // what it cannot place fails here instead of fitting by showing less.
      Stage designed({"the design size", 96, 960, 700});
      setUp(designed.ui->state);
      EXPECT_FALSE(controls.empty()) << where << "no control shown";
      EXPECT_FALSE(stage.texts(false).empty() && stage.painted().frames().empty())
          << where << "neither a text nor the remote picture below the header";
      EXPECT_EQ(named(controls), named(designed.shownControls())) << where << "the controls differ from the design's";
      EXPECT_EQ(named(texts), withoutWhatMayGiveWay(named(designed.texts(true)), named(texts)))
          << where << "the texts differ from the design's";
      for (const Piece& p : controls) EXPECT_TRUE(inside(p.at, client)) << where << show(p) << " leaves the client area";
      for (const Piece& p : texts) EXPECT_TRUE(inside(p.at, client)) << where << show(p) << " leaves the client area";
      for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
          EXPECT_FALSE(overlap(controls[i].at, controls[j].at)) << where << show(controls[i]) << " on " << show(controls[j]);
        }
        for (const Piece& t : texts) EXPECT_FALSE(overlap(controls[i].at, t.at)) << where << show(t) << " on " << show(controls[i]);
      }
      const auto body = stage.texts(false);
      for (std::size_t i = 0; i < body.size(); ++i) {
        for (std::size_t j = i + 1; j < body.size(); ++j) {
          EXPECT_FALSE(overlap(body[i].at, body[j].at)) << where << show(body[i]) << " on " << show(body[j]);
        }
      }
    }
  }
}

TEST(ScreenFit, GapsGiveInTheirOrderEachUpToItsRoomAndOnlyBelowTheDesignHeight) {
  const auto squeezed = [](int H, int y) { return Squeeze(H, 700, {{300, 10}, {100, 20}, {500, 5}})(y); };
  struct Row {
    int H, y, expected;
  };
  const Row rows[] = {
      {760, 600, 600}, {700, 600, 600},                    // tall enough: as designed
      {695, 299, 299}, {695, 300, 295}, {695, 600, 595},  // the first gap gives, below it only
      {685, 99, 99},   {685, 100, 95},  {685, 300, 285}, {685, 600, 585},  // the first is used up
      {670, 100, 80},  {670, 300, 270}, {670, 499, 469}, {670, 500, 470},  // so is the second
      {660, 100, 80},  {660, 300, 270}, {660, 500, 465}, {600, 600, 565},  // every gap spent: no further
  };
  for (const Row& r : rows) EXPECT_EQ(squeezed(r.H, r.y), r.expected) << r.H << " " << r.y;
}

TEST(ScreenFit, WhereTheHeightAllowsEveryScreenIsExactlyAsDesigned) {
  for (int H : {733, 702}) {
    for (auto squeeze : {homeSqueeze, devicesSqueeze, accessSqueeze}) {
      for (int y : {76, 108, 228, 334, 480, 594, 642}) EXPECT_EQ(squeeze(H)(y), y) << H;
    }
  }
  // The home screen's status line stays above the bottom edge, and the devices' hint stays
  // below "Verbinden", down to the lowest client height of the screens above.
  const int lowest = 970 * 96 / 144;
  EXPECT_LE(homeSqueeze(lowest)(642) + 48, lowest);
  EXPECT_LE(devicesSqueeze(lowest)(570) + 40, lowest - 63);
  EXPECT_LE(accessSqueeze(lowest)(590) + 52, lowest - 60);
}

}  // namespace
}  // namespace kolibrant::apptest

namespace kolibrant::apptest {
namespace {

// The client heights at which the screens change their arrangement: each only once its
// design no longer fits with every gap given, and every screen fits down to 530 units.
TEST(ScreenFit, ScreensRearrangeOnlyBelowTheHeightsWhereTheGapsRunOut) {
  struct Step {
    const char* what;
    std::function<Squeeze(int)> squeeze;
    int at;     // the gap of the rearrangement
    int below;  // the client height below which it is taken
  };
  const Step steps[] = {
      {"home without its headline", homeSqueeze, 228, 627},
      {"devices: Verbinden beside the code", devicesSqueeze, 570, 627},
      {"devices without the title", devicesSqueeze, 178, 574},
      {"access: the stop row joins Terug", accessSqueeze, 590, 643},
      {"access: this pc's name beside the title", accessSqueeze, 206, 599},
      {"access: the check boxes side by side", accessSqueeze, 244, 567},
  };
  for (const Step& s : steps) {
    EXPECT_FALSE(s.squeeze(s.below).rearranged(s.at)) << s.what;
    EXPECT_TRUE(s.squeeze(s.below - 1).rearranged(s.at)) << s.what;
    EXPECT_TRUE(s.squeeze(530).rearranged(s.at)) << s.what;
  }
  // At 530 the lowest top-anchored rows still end above what is anchored to the bottom.
  EXPECT_LE(homeSqueeze(530)(642) + 48, 530);
  EXPECT_LE(devicesSqueeze(530)(570) - 2 + 40, 530 - 63);
  EXPECT_LE(accessSqueeze(530)(533) + 40 + 10, 530 - 66);
}

}  // namespace
}  // namespace kolibrant::apptest
