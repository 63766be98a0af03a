#include <cmath>

#include <gtest/gtest.h>

#include "screen/screen_windows.h"
#include "test_window.h"

namespace kolibrant {
namespace {

using wintest::pumpUntil;
using wintest::TestWindow;
using namespace std::chrono_literals;

POINT cursor() {
  POINT at{-1, -1};
  ::GetCursorPos(&at);
  return at;
}

// The tests below assume the 1920 x 1080 screen of the test display.
class SendInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), 1920);
    ASSERT_EQ(::GetSystemMetrics(SM_CYSCREEN), 1080);
  }
};

TEST_F(SendInput, MouseEventsPutTheCursorOnTheTargetPixel) {
  struct Case {
    const char* kind;
    double x, y;
    POINT expected;
  };
  const Case cases[] = {{"click", 0.5, 0.5, {959, 539}},
                        {"click", 1, 1, {1919, 1079}},
                        {"right", 0, 0, {0, 0}},
                        {"up", 0.25, 0.5, {479, 539}},
                        {"down", 0.75, 0.25, {1439, 269}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(sendInput({c.kind, c.x, c.y, ""}).has_value()) << c.kind;
    POINT at = cursor();
    EXPECT_EQ(at.x, c.expected.x) << c.kind << " at " << c.x << ", " << c.y;
    EXPECT_EQ(at.y, c.expected.y) << c.kind << " at " << c.x << ", " << c.y;
  }
}

TEST_F(SendInput, AMonitorsFractionsLandInItsAreaOfTheVirtualScreen) {
  struct Case {
    MonitorArea monitor;
    double x, y;
    POINT expected;
  };
  // Areas within the test display's one screen, where the cursor may go.
  const Case cases[] = {{{1280, 56, 640, 1024}, 0, 0, {1280, 56}},
                        {{1280, 56, 640, 1024}, 1, 1, {1919, 1079}},
                        {{1280, 56, 640, 1024}, 0.5, 0.5, {1599, 567}},
                        {{0, 0, 1920, 1080}, 0.25, 0.5, {479, 539}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(sendInput({"up", c.x, c.y, ""}, c.monitor).has_value());
    POINT at = cursor();
    EXPECT_EQ(at.x, c.expected.x) << c.monitor.x << " at " << c.x << ", " << c.y;
    EXPECT_EQ(at.y, c.expected.y) << c.monitor.x << " at " << c.x << ", " << c.y;
  }
}

TEST_F(SendInput, ClicksAndWheelNotchesReachTheWindowUnderTheCursor) {
  TestWindow window(TestWindow::Options{{400, 300, 1200, 700}});
  ASSERT_TRUE(window.activate());
  // (959, 539) on the screen is (559, 239) in the window.
  const POINT inside{559, 239};
  struct Case {
    const char* kind;
    std::vector<UINT> messages;
    int wheel;
  };
  const Case cases[] = {
      {"click", {WM_LBUTTONDOWN, WM_LBUTTONUP}, 0},
      {"right", {WM_RBUTTONDOWN, WM_RBUTTONUP}, 0},
      {"up", {WM_MOUSEWHEEL}, 120},
      {"down", {WM_MOUSEWHEEL}, -120},
  };
  for (const auto& c : cases) {
    window.clearMouseMessages();
    ASSERT_TRUE(sendInput({c.kind, 0.5, 0.5, ""}).has_value()) << c.kind;
    ASSERT_TRUE(pumpUntil([&] { return window.mouseMessages().size() >= c.messages.size(); })) << c.kind;
    pumpUntil([] { return false; }, 50ms);  // room for a message that should not be there
    auto got = window.mouseMessages();
    ASSERT_EQ(got.size(), c.messages.size()) << c.kind;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].message, c.messages[i]) << c.kind;
      EXPECT_EQ(got[i].at.x, inside.x) << c.kind;
      EXPECT_EQ(got[i].at.y, inside.y) << c.kind;
      EXPECT_EQ(got[i].wheel, c.wheel) << c.kind;
    }
  }
}

TEST_F(SendInput, TextEnterAndBackspaceActInTheFocusedEditControl) {
  TestWindow window({{300, 200, 900, 500}, RGB(255, 255, 255), true});
  ASSERT_TRUE(window.activate());
  ::SetCursorPos(10, 10);
  const std::wstring typed = L"Zo\u00eb \U0001F600";  // é's neighbour ë and a face outside the basic plane
  struct Step {
    event e;
    std::wstring expected;
  };
  const Step steps[] = {
      {{"text", 0, 0, "Zo\xC3\xAB \xF0\x9F\x98\x80"}, typed},
      {{"enter", 0.5, 0.5, "ignored"}, typed + L"\r\n"},
      {{"text", 0, 0, "\xC3\xA9"}, typed + L"\r\n\u00e9"},
      {{"backspace", 0.9, 0.9, "ignored"}, typed + L"\r\n"},
      {{"backspace", 0, 0, ""}, typed},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(sendInput(step.e).has_value()) << step.e.Kind;
    EXPECT_TRUE(pumpUntil([&] { return window.editText() == step.expected; }))
        << step.e.Kind << ": the edit control holds " << ::testing::PrintToString(window.editText());
  }
  // The keyboard events ignored their positions: the cursor stayed where it was put.
  EXPECT_EQ(cursor().x, 10);
  EXPECT_EQ(cursor().y, 10);
}

TEST_F(SendInput, TheLongestTextArrivesWhole) {
  TestWindow window({{300, 200, 900, 500}, RGB(255, 255, 255), true});
  ASSERT_TRUE(window.activate());
  std::string text;
  std::wstring expected;
  for (int i = 0; i < 128; ++i) {
    text += "ab\xF0\x9F\x98\x80";  // four units each time: 512 in all, 1024 records in one call
    expected += L"ab\U0001F600";
  }
  ASSERT_TRUE(sendInput({"text", 0, 0, text}).has_value());
  EXPECT_TRUE(pumpUntil([&] { return window.editText().size() >= expected.size(); }));
  EXPECT_EQ(window.editText(), expected);
}

TEST_F(SendInput, AnInvalidEventFailsAndInjectsNothing) {
  TestWindow window({{300, 200, 900, 500}, RGB(255, 255, 255), true});
  ASSERT_TRUE(window.activate());
  ASSERT_TRUE(::SetCursorPos(600, 350));
  const event invalid[] = {
      {"click", 0.5, -0.1, ""}, {"right", 1.5, 0.5, ""}, {"move", 0.5, 0.5, ""},
      {"text", 0, 0, ""},       {"Enter", 0, 0, ""},     {"up", std::nan(""), 0.5, ""},
  };
  for (const auto& e : invalid) {
    auto sent = sendInput(e);
    ASSERT_FALSE(sent.has_value()) << e.Kind;
    EXPECT_EQ(sent.error().text(), "Ongeldige invoer.");
  }
  // Input arrives in order: once a marker typed after them is there, anything the invalid
  // events had injected would be there too.
  ASSERT_TRUE(sendInput({"text", 0, 0, "m"}).has_value());
  EXPECT_TRUE(pumpUntil([&] { return !window.editText().empty(); }));
  EXPECT_EQ(window.editText(), L"m");
  EXPECT_TRUE(window.mouseMessages().empty());
  EXPECT_EQ(cursor().x, 600);
  EXPECT_EQ(cursor().y, 350);
}

}  // namespace
}  // namespace kolibrant
