/*
 * Injects events with sendInput and checks what the system makes of them: the cursor's place, the
 * messages a test window receives, the text in an edit control and the state of keys. Windows
 * delivers injected input to a window through its message queue, so the tests activate their
 * window, send, and pump messages until the expected state is there. The last test goes through a
 * real host, joining as a helper and posting batches. The input acts on the whole desktop, so
 * anything else that uses the mouse or keyboard meanwhile disturbs the results.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "base/context.h"
#include "screen/screen_windows.h"
#include "session/event_batch.h"
#include "session/host.h"
#include "session/viewer.h"
#include "test_window.h"

namespace kolibrant {
namespace {

using wintest::pumpUntil;
using wintest::TestWindow;
using namespace std::chrono_literals;

POINT cursor() {
  // If the position cannot be read, (-1, -1) remains, which none of the expected points equals.
  POINT at{-1, -1};
  ::GetCursorPos(&at);
  return at;
}

// The tests below assume the 1920 x 1080 screen of the test display.
class SendInput : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so on another screen size nothing
  // is injected.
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
  // A fraction is taken of the size less one and rounded down: 0.5 * 1919 = 959.5 gives 959, 0.75
  // * 1919 = 1439.25 gives 1439, and 1 gives 1919, the last column, not one past it.
  const Case cases[] = {{"click", 0.5, 0.5, {959, 539}},
                        {"click", 1, 1, {1919, 1079}},
                        {"right", 0, 0, {0, 0}},
                        {"up", 0.25, 0.5, {479, 539}},
                        {"down", 0.75, 0.25, {1439, 269}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(sendInput({c.kind, c.x, c.y, ""}).has_value()) << c.kind;
    // Read at once without pumping, so the cursor must already be in place when sendInput returns.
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
  // The fraction is taken within the area and its corner is added: 0.5 * 639 = 319.5 gives 1280 +
  // 319 = 1599, and 0.5 * 1023 = 511.5 gives 56 + 511 = 567.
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
    // The signed turn, where 120 is one notch away from the user; 0 for the button messages.
    int wheel;
  };
  const Case cases[] = {
      {"click", {WM_LBUTTONDOWN, WM_LBUTTONUP}, 0},
      {"right", {WM_RBUTTONDOWN, WM_RBUTTONUP}, 0},
      {"up", {WM_MOUSEWHEEL}, 120},
      {"down", {WM_MOUSEWHEEL}, -120},
  };
  for (const auto& c : cases) {
    // Messages left from the case before would otherwise count towards this one.
    window.clearMouseMessages();
    ASSERT_TRUE(sendInput({c.kind, 0.5, 0.5, ""}).has_value()) << c.kind;
    // This wait ends as soon as there are enough messages; the exact count is checked only after
    // the extra time below, so one too many fails as well.
    ASSERT_TRUE(pumpUntil([&] { return window.mouseMessages().size() >= c.messages.size(); })) << c.kind;
    // The condition never holds, so this pumps for the whole 50 ms, and its false result is
    // expected.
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
  // The face takes two UTF-16 units, so this string is six units long; the events carry the same
  // text as UTF-8 bytes.
  const std::wstring typed = L"Zo\u00eb \U0001F600";  // é's neighbour ë and a face outside the basic plane
  struct Step {
    event e;
    std::wstring expected;
  };
  // The steps build on each other, and each expects the whole content so far, so their order
  // matters. Enter appears as the two characters \r\n, and one backspace must remove both of them,
  // as the last step shows.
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
  // The four units are a, b and the two halves of the face; each unit needs one record for key
  // down and one for key up, hence twice as many records as units.
  for (int i = 0; i < 128; ++i) {
    text += "ab\xF0\x9F\x98\x80";  // four units each time: 512 in all, 1024 records in one call
    expected += L"ab\U0001F600";
  }
  ASSERT_TRUE(sendInput({"text", 0, 0, text}).has_value());
  // Waits for the length only, so that wrong characters show up in the comparison below as a
  // difference between two texts.
  EXPECT_TRUE(pumpUntil([&] { return window.editText().size() >= expected.size(); }));
  EXPECT_EQ(window.editText(), expected);
}

TEST_F(SendInput, AnInvalidEventFailsAndInjectsNothing) {
  TestWindow window({{300, 200, 900, 500}, RGB(255, 255, 255), true});
  ASSERT_TRUE(window.activate());
  // A point inside the window, so a click or wheel turn that slipped through would reach it, and a
  // move would take the cursor away from here.
  ASSERT_TRUE(::SetCursorPos(600, 350));
  // Each has one flaw: a fraction outside 0 to 1 or not a number, an empty text, a kind in the
  // wrong case, an unknown button or key name, or a wheel event without a Delta.
  const event invalid[] = {
      {"click", 0.5, -0.1, ""}, {"right", 1.5, 0.5, ""},   {"move", 0.5, 1.5, ""},
      {"text", 0, 0, ""},       {"Enter", 0, 0, ""},       {"up", std::nan(""), 0.5, ""},
      {"press", 0.5, 0.5, "x"}, {"keydown", 0, 0, "Hyp"}, {"wheel", 0.5, 0.5, ""},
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

// The messages from the first of `kind` on.
std::vector<wintest::MouseMessage> from(const std::vector<wintest::MouseMessage>& got, UINT kind) {
  // When no message matches, find gives the end and the result is empty, which the drag test uses
  // to see that the button is not up yet.
  auto first = std::ranges::find(got, kind, &wintest::MouseMessage::message);
  return {first, got.end()};
}

TEST_F(SendInput, ADragReachesTheWindowAsDownMovesWithTheButtonHeldAndUp) {
  // Unlike the other tests this one sets the fourth option, and it is the only one that expects
  // WM_MOUSEMOVE among the messages.
  TestWindow window(TestWindow::Options{{400, 300, 1200, 700}, RGB(255, 255, 255), false, true});
  ASSERT_TRUE(window.activate());
  // (959, 539) is (559, 239) in the window; 0.625 of 1919 is 1199, (799, 239).
  const event drag[] = {{"move", 0.5, 0.5, ""},
                        {"press", 0.5, 0.5, "left"},
                        {"move", 0.5625, 0.5, ""},
                        {"move", 0.625, 0.5, ""},
                        {"release", 0.625, 0.5, "left"}};
  for (const event& e : drag) ASSERT_TRUE(sendInput(e).has_value()) << e.Kind;
  // The release is the last event sent and input keeps its order, so once it is there the rest of
  // the drag is too.
  ASSERT_TRUE(pumpUntil([&] { return !from(window.mouseMessages(), WM_LBUTTONUP).empty(); }));
  auto got = from(window.mouseMessages(), WM_LBUTTONDOWN);
  // Down, at least one move, and up. The number of moves is left open because Windows merges moves
  // that a window has not fetched yet.
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front().at.x, 559);
  EXPECT_EQ(got.front().at.y, 239);
  EXPECT_EQ(got.back().message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(got.back().at.x, 799);
  EXPECT_EQ(got.back().at.y, 239);
  // Between them only moves, each with the button held, the last at the drag's end.
  std::vector<wintest::MouseMessage> moves(got.begin() + 1, got.end() - 1);
  ASSERT_FALSE(moves.empty());
  for (const auto& m : moves) {
    EXPECT_EQ(m.message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_TRUE(m.keys & MK_LBUTTON) << m.at.x;
  }
  EXPECT_EQ(moves.back().at.x, 799);
  // The top bit tells whether the button is down now; after the release nothing may stay held.
  EXPECT_TRUE((::GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0);
}

TEST_F(SendInput, TheMiddleButtonAndASmoothWheelReachTheWindow) {
  TestWindow window(TestWindow::Options{{400, 300, 1200, 700}});
  ASSERT_TRUE(window.activate());
  event turn{"wheel", 0.5, 0.5, ""};
  // A quarter of a notch towards the user, to show that a turn is passed on as given and not
  // rounded to whole notches.
  turn.Delta = -30;
  for (const event& e : {event{"press", 0.5, 0.5, "middle"}, event{"release", 0.5, 0.5, "middle"}, turn}) {
    ASSERT_TRUE(sendInput(e).has_value()) << e.Kind;
  }
  ASSERT_TRUE(pumpUntil([&] { return window.mouseMessages().size() >= 3; }));
  auto got = window.mouseMessages();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_MBUTTONDOWN));
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_MBUTTONUP));
  EXPECT_EQ(got[2].message, static_cast<UINT>(WM_MOUSEWHEEL));
  EXPECT_EQ(got[2].wheel, -30);
}

// Only the top bit says that a key is down at this moment, so the other bits are masked off.
bool held(int vk) { return (::GetAsyncKeyState(vk) & 0x8000) != 0; }

// A real host that carries out its helper's batches with `sendInput`; its requests are
// handed to it directly, so the test needs no connection.
class HostAtHand {
 public:
  // Makes the host and joins it as a helper with the invite's secret; the token from the reply
  // authorises every later batch. If either step fails the token stays empty, so a test must check
  // ready() before it uses the host or sends, as host_ may then be null.
  HostAtHand() {
    auto made = newHost(
        "127.0.0.1", true, [](const Context&, const std::string&) { return true; }, captureFunction{},
        [](const event& e, const std::optional<MonitorArea>& monitor) { return sendInput(e, monitor); }, nullptr);
    if (!made) return;
    host_ = *made;
    ServerResponse joined = ask("/join", "Bearer " + host_->invite().Secret, {});
    if (auto reply = decodeJoinReply(joined.body)) token_ = reply->Token;
  }
  // A test may have stopped the host already, so stop has to bear a second call.
  ~HostAtHand() {
    if (host_) host_->stop();
  }
  [[nodiscard]] bool ready() const { return !token_.empty(); }
  host& operator*() { return *host_; }
  // Posts the events as one batch and returns the status of the response, 204 when the host has
  // accepted them.
  int send(std::vector<event> events) { return ask("/input", "Bearer " + token_, encodeBatch(events)).status; }

 private:
  // Builds the request that a connection would have delivered. Joining sends the secret as the
  // authorization, input sends the token, both from the local address.
  ServerResponse ask(std::string path, std::string authorization, std::string body) {
    ServerRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.authorization = std::move(authorization);
    request.body = std::move(body);
    request.remoteIP = "127.0.0.1";
    request.ctx = Context::background();
    return host_->handle(request);
  }
  std::shared_ptr<host> host_;
  std::string token_;
};

TEST_F(SendInput, WhatAHelperHeldIsNoLongerHeldOnceTheHostStops) {
  TestWindow window({{300, 200, 900, 500}, RGB(255, 255, 255), true});
  ASSERT_TRUE(window.activate());
  HostAtHand h;
  ASSERT_TRUE(h.ready());
  // The pointer goes into the window first: under Wine, a pointer that enters a window
  // takes the X server's own key state, in which no injected key is down.
  ASSERT_EQ(h.send({{"move", 0.3125, 0.3333, ""}}), 204);
  // Gives the window time to handle the pointer's arrival before any key goes down.
  pumpUntil([] { return false; }, 100ms);
  // Three modifiers, a letter and a button go down in one batch and none is released. The press is
  // at (599, 359), from 0.3125 * 1919 and 0.3333 * 1079 rounded down.
  ASSERT_EQ(h.send({{"keydown", 0, 0, "Control"},
                    {"keydown", 0, 0, "Shift"},
                    {"keydown", 0, 0, "RightAlt"},
                    {"keydown", 0, 0, "B"},
                    {"press", 0.3125, 0.3333, "left"}}),  // inside the window
            204);
  // VK_MENU stands for either Alt key, so it shows the right one that was sent.
  EXPECT_TRUE(pumpUntil([] { return held(VK_CONTROL) && held(VK_SHIFT) && held(VK_MENU) && held('B'); }))
      << "Ctrl " << held(VK_CONTROL) << ", Shift " << held(VK_SHIFT) << ", Alt " << held(VK_MENU) << ", B "
      << held('B');
  EXPECT_TRUE(held(VK_LBUTTON));
  (*h).stop();
  // The helper never sent a release, so the keys can only come up because stopping the host lets
  // go of them.
  EXPECT_TRUE(pumpUntil([] { return !held(VK_CONTROL) && !held(VK_SHIFT) && !held(VK_MENU) && !held('B'); }))
      << "Ctrl " << held(VK_CONTROL) << ", Shift " << held(VK_SHIFT) << ", Alt " << held(VK_MENU) << ", B "
      << held('B');
  EXPECT_FALSE(held(VK_LBUTTON));
}

}  // namespace
}  // namespace kolibrant
