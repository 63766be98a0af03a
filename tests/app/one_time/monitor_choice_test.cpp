// The helper chooses which monitor of the shared pc to see and control: two application
// instances over loopback, the shared one with a desk of monitors whose list the test
// changes, each monitor's picture of its own size.

#include <gtest/gtest.h>

#include "app/harness.h"

namespace kolibrant::apptest {
namespace {

using testing::MonitorDesk;

const MonitorArea primary{0, 0, 640, 400};
const MonitorArea second{-320, 80, 320, 240};

void connect(Driver& d, Side& shared, Side& helper) {
  shared.controls.select(idMode, 1);
  shared.app->action(idShare);
  helper.controls.type(idCode, shared.controls.text(idShowCode));
  helper.app->action(idConnect);
  ASSERT_TRUE(d.until([&] { return shared.state().pendingQuestion != nullptr; }));
  shared.app->action(idAllow);
  ASSERT_TRUE(d.until([&] { return helper.state().screen == screenView && helper.state().lastFrame; }));
}

int shownWidth(const Side& side) { return side.state().lastFrame ? side.state().lastFrame->w : 0; }

void clickTopLeft(Side& helper) {
  const rect r = helper.state().frameRect;
  helper.app->screenInput("click", r.L, r.T);
}

TEST(MonitorChoice, TheHelperSeesAndClicksTheChosenMonitorAndFallsBackWhenItGoes) {
  Driver d;
  MonitorDesk desk({primary, second});
  Side& shared = d.add(fastAppTimings(), desk.capture(), desk.input(), "Testpc", desk.monitors());
  Side& helper = d.add();
  connect(d, shared, helper);
  ASSERT_TRUE(d.until([&] { return helper.controls.visible(idMonitor); }));
  EXPECT_EQ(helper.controls[idMonitor].items, (std::vector<std::string>{"Scherm 1 (hoofdscherm)", "Scherm 2"}));
  EXPECT_EQ(helper.controls.selection(idMonitor), 0);
  EXPECT_EQ(shownWidth(helper), 640);
  // The status line gives the list its room in the header band.
  auto painted = helper.paint();
  const auto status = painted.labelWith(helper.state().statusLine);
  ASSERT_TRUE(status);
  EXPECT_LE(status->x + status->w, helper.controls[idMonitor].placed.L);

  helper.controls.select(idMonitor, 1);
  helper.app->monitorChosen();
  ASSERT_TRUE(d.until([&] { return shownWidth(helper) == 320; }));
  EXPECT_EQ(helper.state().frameMonitor, 1u);
  helper.paint();
  clickTopLeft(helper);
  ASSERT_TRUE(d.until([&] { return desk.anyInput(); }));
  auto got = desk.takeInput();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first.X, 0.0);
  EXPECT_EQ(got[0].second, second);
  EXPECT_EQ(helper.controls.selection(idMonitor), 1) << "the choice holds";
  shared.app->tick();
  ASSERT_FALSE(shared.window.presences.empty());
  EXPECT_EQ(shared.window.presences.back().monitor, (rect{-320, 80, 0, 320})) << "the frame around what the helper sees";

  desk.set({primary});
  ASSERT_TRUE(d.until([&] { return shownWidth(helper) == 640 && !helper.controls.visible(idMonitor); }));
  EXPECT_EQ(helper.state().frameMonitor, 0u);
  helper.paint();
  clickTopLeft(helper);
  ASSERT_TRUE(d.until([&] { return desk.anyInput(); }));
  EXPECT_EQ(desk.takeInput()[0].second, primary);

  // Back again, the list shows the primary, where the helper now is.
  desk.set({primary, second});
  ASSERT_TRUE(d.until([&] { return helper.controls.visible(idMonitor); }));
  EXPECT_EQ(helper.controls.selection(idMonitor), 0);
  EXPECT_EQ(shownWidth(helper), 640);
}

TEST(MonitorChoice, OneMonitorOrAHostThatOffersNoneShowsNoList) {
  struct Case {
    const char* what;
    std::optional<MonitorList> monitors;
  };
  for (const Case& c : {Case{"one monitor", MonitorList{primary}}, Case{"no offer", std::nullopt}}) {
    Driver d;
    MonitorDesk desk(c.monitors.value_or(MonitorList{primary, second}));
    monitorsFunction offered;
    if (c.monitors) offered = desk.monitors();
    Side& shared = d.add(fastAppTimings(), desk.capture(), desk.input(), "Testpc", offered);
    Side& helper = d.add();
    connect(d, shared, helper);
    d.runFor(100ms);
    EXPECT_FALSE(helper.controls.visible(idMonitor)) << c.what;
    EXPECT_EQ(shownWidth(helper), 640) << c.what;
    helper.paint();
    clickTopLeft(helper);
    ASSERT_TRUE(d.until([&] { return desk.anyInput(); })) << c.what;
    const auto got = desk.takeInput();
    // With one monitor offered, it is named; without an offer, the plain event.
    EXPECT_EQ(got[0].second, c.monitors ? std::optional<MonitorArea>(primary) : std::nullopt) << c.what;
  }
}

}  // namespace
}  // namespace kolibrant::apptest
