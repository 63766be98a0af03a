/*
 * Captures the real desktop and checks the pixels: a window of a known colour stands at a known
 * place, so each picture can be compared with what must be there. Later tests hand capture a
 * GdiCalls table instead. Its plan functions pass the calls on to GDI, record them in the statics
 * of Plan and make one chosen step fail, while the touch functions only note that they were
 * called. plannedCalls clears the records, so a test reads them before it asks for the next table.
 * Object counts taken before and after show whether a capture left something behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi_objects.h"
#include "screen/capture_windows.h"
#include "screen/pixels.h"
#include "screen/screen_windows.h"
#include "test_window.h"
#include "winapi/dimensions.h"

namespace kolibrant {
namespace {

using wintest::gdiObjectCount;

// Right and bottom are exclusive: columns 200 to 519 and rows 150 to 349, 320 x 200 pixels. The
// tests wait for (360, 250), which is its centre: 200 + 160 and 150 + 100.
constexpr RECT redPlace{200, 150, 520, 350};

// An exact match in the order red, green, blue, alpha; the same red stored blue first would read
// 0, 0, 255, 255 and fail. The place must lie inside the image, as it is not checked here.
bool redAt(const Image& image, int x, int y) {
  const std::uint8_t* p = image.at(x, y);
  return p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 255;
}

TEST(Capture, ShowsAPureRedWindowAsRedAndEveryPixelOpaque) {
  wintest::TestWindow window({redPlace, RGB(255, 0, 0)});
  ASSERT_NE(window.handle(), nullptr);
  // Declared outside the lambda so that the last capture outlives the wait: the checks below look
  // at the very picture in which the red was seen.
  Result<Image> image;
  // The window reaches the screen some time after it was made; wait for its centre.
  bool shown = wintest::pumpUntil([&] {
    image = capture();
    return image && redAt(*image, 360, 250);
  });
  // Checked before `shown`, so a capture that failed reports its own error text and not just a
  // window that never appeared.
  ASSERT_TRUE(image.has_value()) << image.error().text();
  ASSERT_TRUE(shown) << "the red window never appeared in a capture";

  ScreenSize screen = dimensions();
  EXPECT_EQ(image->width, screen.width);
  EXPECT_EQ(image->height, screen.height);
  EXPECT_EQ(image->order, PixelOrder::rgba);
  // Counted and checked once: a shifted or wrongly coloured picture gives one failure with a
  // number instead of up to 64000 of them.
  int notRed = 0;
  for (int y = redPlace.top; y < redPlace.bottom; ++y) {
    for (int x = redPlace.left; x < redPlace.right; ++x) notRed += redAt(*image, x, y) ? 0 : 1;
  }
  EXPECT_EQ(notRed, 0) << "pixels of the window that are not pure red";
  // Just outside the window is the desktop, not red: the picture is not shifted.
  EXPECT_FALSE(redAt(*image, redPlace.left - 1, redPlace.top));
  EXPECT_FALSE(redAt(*image, redPlace.left, redPlace.bottom));
  int transparent = 0;
  // Byte 3 is the alpha of the first pixel and each pixel has four bytes, so this visits the alpha
  // bytes alone.
  for (std::size_t i = 3; i < image->pixels.size(); i += 4) transparent += image->pixels[i] != 255 ? 1 : 0;
  EXPECT_EQ(transparent, 0);
}

// The smallest rectangle around the pixels in which two captures of one size differ;
// empty when they are the same.
RECT differences(const Image& a, const Image& b) {
  // The box starts inside out, so the first differing pixel sets all four sides: a single
  // difference at (360, 250) gives {360, 250, 361, 251}. Without a difference right stays 0, and
  // the last line turns that into an empty rectangle. Both images must have the same size, as b is
  // read at the coordinates of a.
  RECT box{a.width, a.height, 0, 0};
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (std::memcmp(a.at(x, y), b.at(x, y), 4) == 0) continue;
      box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
             std::max<LONG>(box.bottom, y + 1)};
    }
  }
  return box.right > box.left ? box : RECT{};
}

TEST(Capture, ThePointerIsDrawnAtItsPlaceOnlyWhenAskedAndNotWhenHidden) {
  wintest::TestWindow window({redPlace, RGB(255, 0, 0)});
  ASSERT_NE(window.handle(), nullptr);
  ASSERT_TRUE(window.activate());
  ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
  // The reference without a pointer for every comparison below; anything else that changes on the
  // screen during the test would count as a difference.
  Result<Image> plain;
  ASSERT_TRUE(wintest::pumpUntil([&] {
    plain = capture();
    return plain && redAt(*plain, 360, 250);
  }));
  // The arrow's hot spot is its tip: the shape lies right of and below the position, in
  // a pointer-sized box; everything else is the plain picture.
  for (POINT at : {POINT{360, 250}, POINT{430, 300}}) {
    // Two places, so that a pointer drawn at a fixed spot cannot pass: for the first the box must
    // end by x = 424, for the second it may not begin before 428.
    ASSERT_TRUE(::SetCursorPos(at.x, at.y));
    auto pointed = capture(CaptureWish{.pointer = true});
    ASSERT_TRUE(pointed.has_value()) << pointed.error().text();
    const RECT drawn = differences(*plain, *pointed);
    EXPECT_FALSE(::IsRectEmpty(&drawn)) << "no pointer at " << at.x << "," << at.y;
    EXPECT_GE(drawn.left, at.x - 2);
    EXPECT_GE(drawn.top, at.y - 2);
    EXPECT_LE(drawn.right, at.x + 64);
    EXPECT_LE(drawn.bottom, at.y + 64);
  }
  // The pointer is still on the screen at (430, 300), so an empty difference shows that a capture
  // leaves it out unless asked.
  auto unasked = capture();
  ASSERT_TRUE(unasked.has_value());
  const RECT drawnUnasked = differences(*plain, *unasked);
  EXPECT_TRUE(::IsRectEmpty(&drawnUnasked));

  // ShowCursor lowers a counter by one and returns the new value; the pointer is hidden only once
  // that is below 0, which may take several calls.
  while (::ShowCursor(FALSE) >= 0) {
  }
  auto hidden = capture(CaptureWish{.pointer = true});
  // The counter goes back up before the assertion, because a failing ASSERT leaves the test at
  // once and would keep the pointer hidden for the tests after it.
  while (::ShowCursor(TRUE) < 0) {
  }
  ASSERT_TRUE(hidden.has_value());
  const RECT drawnHidden = differences(*plain, *hidden);
  EXPECT_TRUE(::IsRectEmpty(&drawnHidden));
}

TEST(Capture, AMonitorIsTakenFromItsPlaceOnTheVirtualScreenPointerIncluded) {
  wintest::TestWindow window({redPlace, RGB(255, 0, 0)});
  ASSERT_NE(window.handle(), nullptr);
  ASSERT_TRUE(window.activate());
  // An area whose corner lies 50 pixels left of and above the red window's.
  const MonitorArea area{150, 100, 400, 300};
  Result<Image> plain;
  ASSERT_TRUE(wintest::pumpUntil([&] {
    plain = capture(CaptureWish{.monitor = area});
    // The size is compared first, so that the pixel is read only from a picture that has the
    // area's dimensions.
    return plain && plain->width == 400 && plain->height == 300 && redAt(*plain, 50, 50);
  })) << "the red window never appeared where it lies in the area";
  // The window's last pixel, 319 columns and 199 rows on from its first: (369, 249), still within
  // the 400 x 300 area.
  EXPECT_TRUE(redAt(*plain, 50 + 319, 50 + 199));
  EXPECT_FALSE(redAt(*plain, 49, 50));
  EXPECT_FALSE(redAt(*plain, 50, 49));

  ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
  ASSERT_TRUE(::SetCursorPos(360, 250));
  auto pointed = capture(CaptureWish{.pointer = true, .monitor = area});
  ASSERT_TRUE(pointed.has_value()) << pointed.error().text();
  // The pointer at (360, 250) belongs at (210, 150) in this picture, so the box must lie within
  // 208 to 274 across and 148 to 214 down.
  const RECT drawn = differences(*plain, *pointed);
  EXPECT_FALSE(::IsRectEmpty(&drawn)) << "no pointer";
  // At its place on the screen less the area's corner.
  EXPECT_GE(drawn.left, 360 - 150 - 2);
  EXPECT_GE(drawn.top, 250 - 100 - 2);
  EXPECT_LE(drawn.right, 360 - 150 + 64);
  EXPECT_LE(drawn.bottom, 250 - 100 + 64);

  // One area is a single pixel wider than the 7680 that is still accepted, the other has no rows;
  // both are refused with the same text.
  for (const MonitorArea& tooLarge : {MonitorArea{0, 0, 7681, 100}, MonitorArea{0, 0, 100, 0}}) {
    auto refused = capture(CaptureWish{.monitor = tooLarge});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "Schermformaat niet ondersteund");
  }
}

TEST(Monitors, TheTestDisplaysOneScreenIsTheOnlyAndPrimaryMonitor) {
  const ScreenSize screen = dimensions();
  EXPECT_EQ(monitors(), (MonitorList{{0, 0, screen.width, screen.height}}));
}

TEST(Capture, TheLargestScreenSizeIsTaken) {
  // The size is passed in and not asked of the display, so this works on a smaller screen too.
  auto image = captureScreen({7680, 4320}, GdiCalls{});
  ASSERT_TRUE(image.has_value()) << image.error().text();
  EXPECT_EQ(image->width, 7680);
  EXPECT_EQ(image->height, 4320);
  // The index of the very last byte, 132710399: an opaque value there shows that the alpha was set
  // up to the end of the buffer.
  EXPECT_EQ(image->pixels[(std::size_t{7680} * 4320 - 1) * 4 + 3], 255);
}

TEST(Capture, TheObjectCountSeesALeak) {
  // Without this the equal counts below could not tell a leak from a counter that never moves.
  auto before = gdiObjectCount();
  ASSERT_TRUE(before.has_value()) << "no way to count GDI objects here";
  win::Bitmap leak(::CreateBitmap(4, 4, 1, 32, nullptr));
  ASSERT_TRUE(leak);
  // The bitmap is still alive here, so exactly one more object must be counted.
  EXPECT_EQ(gdiObjectCount(), *before + 1);
}

TEST(Capture, LeavesNoGdiObjectBehind) {
  ASSERT_TRUE(capture().has_value());  // the first use of the screen DC may make lasting objects
  auto before = gdiObjectCount();
  ASSERT_TRUE(before.has_value());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(capture().has_value());
  // Two optionals are compared, so a count that can no longer be taken fails as well as a changed
  // one.
  EXPECT_EQ(gdiObjectCount(), before);
}

// Calls that make one chosen step fail and record what capture selected; plain functions,
// as GdiCalls holds function pointers, so the plan lives in statics.
enum class Step { none, screenDc, memoryDc, bitmap, selectNull, selectError, bitBlt, lastBand, dibits };
// One recorded copy: the row in the bitmap where it lands, its height, and the screen position it
// is read from. The defaulted comparison lets whole lists be checked with one EXPECT_EQ.
struct Band {
  int top, rows, sourceX, sourceY;
  bool operator==(const Band&) const = default;
};
// Shared by all replacement calls in the process, so only one planned capture may run at a time.
// `touched` is not reset by plannedCalls; the test that uses it does so itself.
struct Plan {
  static inline Step failing = Step::none;
  static inline bool touched = false;
  static inline std::vector<std::pair<HGDIOBJ, HGDIOBJ>> selections;  // (selected, previous)
  static inline std::vector<Band> bands;
};

// Here and in the functions below a failing step returns what GDI itself returns on failure and
// skips the real call, so it creates nothing that would upset the object count.
HDC planGetDC(HWND w) { return Plan::failing == Step::screenDc ? nullptr : ::GetDC(w); }
HDC planMemoryDc(HDC dc) { return Plan::failing == Step::memoryDc ? nullptr : ::CreateCompatibleDC(dc); }
HBITMAP planBitmap(HDC dc, int w, int h) {
  return Plan::failing == Step::bitmap ? nullptr : ::CreateCompatibleBitmap(dc, w, h);
}
HGDIOBJ planSelect(HDC dc, HGDIOBJ object) {
  // A failed selection is not recorded, so the list stays empty and later selections in the same
  // run fail too. Null and HGDI_ERROR are separate steps because capture must recognise both.
  if (Plan::selections.empty() && Plan::failing == Step::selectNull) return nullptr;
  if (Plan::selections.empty() && Plan::failing == Step::selectError) return HGDI_ERROR;
  HGDIOBJ previous = ::SelectObject(dc, object);
  Plan::selections.emplace_back(object, previous);
  return previous;
}
BOOL planBitBlt(HDC d, int x, int y, int w, int h, HDC s, int sx, int sy, DWORD op) {
  // Recorded before the failure is decided, so a band that fails is in the list as well.
  Plan::bands.push_back({y, h, sx, sy});
  // The last band ends at the bottom of the screen and is not the first: on 1080 lines, one at y =
  // 1000 with 80 rows. Requiring y > 0 makes the failure come after earlier bands were copied.
  const bool last = y > 0 && y + h == ::GetDeviceCaps(s, VERTRES);
  if (Plan::failing == Step::bitBlt || (Plan::failing == Step::lastBand && last)) return FALSE;
  return ::BitBlt(d, x, y, w, h, s, sx, sy, op);
}
int planDibits(HDC dc, HBITMAP b, UINT first, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
  return Plan::failing == Step::dibits ? 0 : ::GetDIBits(dc, b, first, lines, bits, info, usage);
}

// Called as an argument, it runs before the capture does, so the records then hold that capture
// alone. The functions must stand in the order of the members of GdiCalls.
GdiCalls plannedCalls(Step failing) {
  Plan::failing = failing;
  Plan::selections.clear();
  Plan::bands.clear();
  return {planGetDC, planMemoryDc, planBitmap, planSelect, planBitBlt, planDibits};
}

TEST(Capture, EveryFailedStepHasItsTextAndLeavesNoGdiObject) {
  const std::pair<Step, const char*> cases[] = {
      {Step::screenDc, "Geen schermtoegang"},
      {Step::memoryDc, "Schermbuffer mislukt"},
      {Step::bitmap, "Bitmap mislukt"},
      {Step::selectNull, "Selectie mislukt"},
      {Step::selectError, "Selectie mislukt"},
      {Step::bitBlt, "Schermoverdracht mislukt"},
      {Step::lastBand, "Schermoverdracht mislukt"},
      {Step::dibits, "Schermdata mislukt"},
  };
  ScreenSize screen = dimensions();
  // A successful run comes first, so that objects GDI makes once and keeps are already in the
  // count.
  ASSERT_TRUE(captureScreen(screen, plannedCalls(Step::none)).has_value());
  auto before = gdiObjectCount();
  ASSERT_TRUE(before.has_value());
  for (const auto& [step, text] : cases) {
    auto image = captureScreen(screen, plannedCalls(step));
    ASSERT_FALSE(image.has_value()) << text;
    EXPECT_EQ(image.error().text(), text);
    EXPECT_EQ(gdiObjectCount(), before) << "after " << text;
  }
}

TEST(Capture, AFailedCopyStillPutsThePreviousObjectBackFirst) {
  auto image = captureScreen(dimensions(), plannedCalls(Step::bitBlt));
  ASSERT_FALSE(image.has_value());
  // One selection puts the bitmap in, the other puts the earlier object back. GDI does not delete
  // a bitmap that is still selected into a DC, so leaving out the second would leak it.
  ASSERT_EQ(Plan::selections.size(), 2u);
  // The second selection hands back exactly what the first one displaced.
  EXPECT_EQ(Plan::selections[1].first, Plan::selections[0].second);
  EXPECT_EQ(Plan::selections[1].second, Plan::selections[0].first);
}

TEST(Capture, TheScreenIsCopiedInBandsThatCoverTheAreaOnce) {
  // The negative x shows that the source position is passed on as it is, while the rows in the
  // bitmap count from 0.
  const MonitorArea area{-40, 30, 1000, 700};
  ASSERT_TRUE(captureArea(area, plannedCalls(Step::none)).has_value());
  const int rows = captureBandRows(area.width);
  ASSERT_LT(rows, area.height) << "one band would not show the banding";
  std::vector<Band> expected;
  for (int top = 0; top < area.height; top += rows) {
    // With bands of 256 rows, for example, the 700 rows would give tops 0, 256 and 512, read from
    // screen rows 30, 286 and 542, the last only 188 rows high.
    expected.push_back({top, std::min(rows, area.height - top), area.x, area.y + top});
  }
  EXPECT_EQ(Plan::bands, expected);
}

TEST(Capture, SomeRowsAreCopiedOneStripeEachAndPackedInTheirOrder) {
  wintest::TestWindow window({redPlace, RGB(255, 0, 0)});
  ASSERT_NE(window.handle(), nullptr);
  // With 289 rows the eighth stripe begins at row 287 and has two rows left instead of three, so 7
  // * 3 + 2 = 23 rows are taken.
  const MonitorArea area{100, 120, 600, 289};
  Result<Image> whole;
  ASSERT_TRUE(wintest::pumpUntil([&] {
    whole = captureArea(area, GdiCalls{});
    return whole && redAt(*whole, redPlace.left - area.x, redPlace.top - area.y);
  }));
  // Rows 7-9, 47-49, ... and the last stripe cut off after row 288.
  CaptureWish wish;
  wish.stripes = RowStripes{7, 3, 40};
  auto rows = captureArea(area, plannedCalls(Step::none), wish);
  ASSERT_TRUE(rows.has_value()) << rows.error().text();
  std::vector<Band> expected;
  std::vector<int> taken;
  // `to` counts only the rows taken, so the stripes close up: the one from row 47 lands at row 3,
  // the one from row 87 at row 6.
  for (int top = 7, to = 0; top < area.height; top += 40) {
    const int n = std::min(3, area.height - top);
    expected.push_back({to, n, area.x, area.y + top});
    for (int y = top; y < top + n; ++y) taken.push_back(y);
    to += n;
  }
  EXPECT_EQ(Plan::bands, expected);
  ASSERT_EQ(rows->width, area.width);
  ASSERT_EQ(rows->height, static_cast<int>(taken.size()));
  ASSERT_EQ(rows->height, rowsTaken(*wish.stripes, area.height));
  for (int i = 0; i < rows->height; ++i) {
    // Compares a full row, four bytes a pixel, with the same row of the whole picture; the screen
    // must not change between the two captures.
    EXPECT_EQ(std::memcmp(rows->at(0, i), whole->at(0, taken[i]), whole->stride()), 0) << "row " << taken[i];
  }
}

// The comma sets the flag and then yields the failure value, so these six never reach GDI.
HDC touchGetDC(HWND) { return Plan::touched = true, nullptr; }
HDC touchMemoryDc(HDC) { return Plan::touched = true, nullptr; }
HBITMAP touchBitmap(HDC, int, int) { return Plan::touched = true, nullptr; }
HGDIOBJ touchSelect(HDC, HGDIOBJ) { return Plan::touched = true, nullptr; }
BOOL touchBitBlt(HDC, int, int, int, int, HDC, int, int, DWORD) { return Plan::touched = true, FALSE; }
int touchDibits(HDC, HBITMAP, UINT, UINT, LPVOID, LPBITMAPINFO, UINT) { return Plan::touched = true, 0; }

TEST(Capture, AnUnsupportedSizeFailsBeforeAnyGdiCall) {
  const GdiCalls touching{touchGetDC, touchMemoryDc, touchBitmap, touchSelect, touchBitBlt, touchDibits};
  // Nothing at all, one pixel too wide, one row too high, and a negative width: each must be
  // refused on its own.
  for (ScreenSize size : {ScreenSize{0, 0}, ScreenSize{7681, 4320}, ScreenSize{1920, 4321}, ScreenSize{-5, 100}}) {
    Plan::touched = false;
    auto image = captureScreen(size, touching);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().text(), "Schermformaat niet ondersteund");
    EXPECT_FALSE(Plan::touched) << size.width << "x" << size.height;
  }
}

}  // namespace
}  // namespace kolibrant
