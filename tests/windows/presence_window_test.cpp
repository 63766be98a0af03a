// The presence frame on real user32 under Wine: the kinds of its windows, the bar's text and
// place, Stoppen, and that none of it takes the activation from the person's own program.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/core/ids.h"
#include "window/presence_window.h"
#include "window/theme.h"

namespace kolibrant::window {
namespace {

std::wstring textOf(HWND window) {
  wchar_t text[128] = {};
  ::GetWindowTextW(window, text, 128);
  return text;
}

// The visible top-level windows of a class.
std::vector<HWND> shown(const wchar_t* className) {
  std::vector<HWND> found;
  for (HWND w = ::FindWindowExW(nullptr, nullptr, className, nullptr); w != nullptr;
       w = ::FindWindowExW(nullptr, w, className, nullptr)) {
    if (::IsWindowVisible(w)) found.push_back(w);
  }
  return found;
}

bool hasExStyle(HWND window, DWORD bits) {
  return (static_cast<DWORD>(::GetWindowLongW(window, GWL_EXSTYLE)) & bits) == bits;
}

TEST(PresenceWindow, FrameAndBarShowWithoutTakingTheActivationAndGoAgain) {
  constexpr app::Colour red = 0xDC0030;
  HWND own = ::CreateWindowExW(0, L"STATIC", L"Eigen programma", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  ::SetForegroundWindow(own);
  ::SetActiveWindow(own);
  const HWND activeBefore = ::GetActiveWindow();

  Theme theme(::GetModuleHandleW(nullptr), Scale{144});
  int stops = 0;
  {
    auto layer = std::make_shared<OwnLayer>();
    PresenceWindow presence(::GetModuleHandleW(nullptr), theme, nullptr, layer, [&] { ++stops; });
    presence.show({true, "Jan kijkt mee", "14:59", {}, red});
    HWND bar = presence.bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(::IsWindowVisible(bar));
    EXPECT_EQ(textOf(bar), L"Jan kijkt mee");  // what a screen reader reads
    EXPECT_TRUE(hasExStyle(bar, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE));
    RECT r{};
    ::GetWindowRect(bar, &r);
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    EXPECT_EQ(r.right - r.left, 720);  // 480 units at 144 dpi
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, (screenWidth - 720) / 2);
    // Wine captures the bar with the screen: its place is noted, for the host to keep out.
    const MonitorArea primary{0, 0, screenWidth, ::GetSystemMetrics(SM_CYSCREEN)};
    EXPECT_EQ(layer->within(primary), (std::vector<PixelRect>{{r.left, r.top, 720, r.bottom - r.top}}));

    const auto edges = shown(L"Kolibrant.Presence.Edge.01");
    ASSERT_EQ(edges.size(), 4u);
    for (HWND edge : edges) {
      EXPECT_TRUE(hasExStyle(edge, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED |
                                       WS_EX_TRANSPARENT));
      RECT e{};
      ::GetWindowRect(edge, &e);
      EXPECT_EQ(std::min(e.right - e.left, e.bottom - e.top), 6);  // 4 units at 144 dpi
      LOGBRUSH paint{};
      const auto brush = reinterpret_cast<HBRUSH>(::GetClassLongPtrW(edge, GCLP_HBRBACKGROUND));
      ASSERT_EQ(::GetObjectW(brush, sizeof paint, &paint), static_cast<int>(sizeof paint));
      EXPECT_EQ(paint.lbColor, RGB(0xDC, 0x00, 0x30));
    }
    EXPECT_EQ(::GetActiveWindow(), activeBefore);

    presence.show({true, "Jan kijkt mee", "14:58", {}, red});
    EXPECT_EQ(shown(L"Kolibrant.Presence.Edge.01").size(), 4u);  // a new countdown makes no new windows

    // Around the monitor the helper sees, where it lies on the virtual screen.
    const RECT monitor{1000, 100, 1920, 700};
    presence.show(
        {true, "Jan kijkt mee", "14:58", app::rect{monitor.left, monitor.top, monitor.right, monitor.bottom}, red});
    ::GetWindowRect(bar, &r);
    EXPECT_EQ(r.left, 1000 + (920 - 720) / 2);
    EXPECT_EQ(r.top, 100);
    RECT around{};
    for (HWND edge : shown(L"Kolibrant.Presence.Edge.01")) {
      RECT e{};
      ::GetWindowRect(edge, &e);
      ::UnionRect(&around, &around, &e);
    }
    EXPECT_TRUE(::EqualRect(&around, &monitor)) << around.left << "," << around.top << "," << around.right << ","
                                                << around.bottom;
    presence.show({true, "Jan kijkt mee", "14:58", {}, red});
    ::GetWindowRect(bar, &r);
    EXPECT_EQ(r.left, (screenWidth - 720) / 2) << "back on the primary";

    HWND stop = ::GetDlgItem(bar, app::idStopPresence);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(textOf(stop), L"Stoppen");
    ::SendMessageW(stop, BM_CLICK, 0, 0);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(::GetActiveWindow(), activeBefore);

    presence.show({});
    EXPECT_FALSE(::IsWindowVisible(bar));
    EXPECT_TRUE(layer->within(primary).empty());
    EXPECT_TRUE(shown(L"Kolibrant.Presence.Edge.01").empty());
  }
  ::DestroyWindow(own);
}

TEST(PresenceWindow, TheRingLandsOnTheMonitorItNamesAndTheBarFollowsADisplayChange) {
  Theme theme(::GetModuleHandleW(nullptr), Scale{96});
  auto layer = std::make_shared<OwnLayer>();
  PresenceWindow presence(::GetModuleHandleW(nullptr), theme, nullptr, layer, [] {});
  // The frame lies around the primary; the helper points on another monitor.
  presence.show({true, "Jan kijkt mee", "14:59", {}, 0xDC0030});
  const MonitorArea other{1000, 100, 920, 600};
  EXPECT_TRUE(layer->within(other).empty()) << "the bar is on the primary";
  presence.ring(0.5, 0.5, other);
  const auto rings = shown(L"Kolibrant.Presence.Ring.01");
  ASSERT_EQ(rings.size(), 1u);
  RECT ring{};
  ::GetWindowRect(rings[0], &ring);
  EXPECT_EQ((ring.left + ring.right) / 2, 1000 + 460);
  EXPECT_EQ((ring.top + ring.bottom) / 2, 100 + 300);
  // The ring is noted where it shows, in the pixels of the monitor it lies on.
  EXPECT_EQ(layer->within(other), (std::vector<PixelRect>{{ring.left - 1000, ring.top - 100, ring.right - ring.left,
                                                           ring.bottom - ring.top}}));
  presence.ring(0.5, 0.5, std::nullopt);
  ::GetWindowRect(rings[0], &ring);
  EXPECT_EQ((ring.left + ring.right) / 2, ::GetSystemMetrics(SM_CXSCREEN) / 2) << "none: the primary";

  // The bar pushed off the screen, as a new arrangement can leave it, comes back.
  HWND bar = presence.bar();
  ::SetWindowPos(bar, nullptr, 5000, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  presence.displayChanged();
  RECT r{};
  ::GetWindowRect(bar, &r);
  EXPECT_EQ(r.left, (::GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2);
}

}  // namespace
}  // namespace kolibrant::window
