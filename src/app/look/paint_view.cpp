/*
 * Works out where the viewed pc's picture goes and paints it. viewPlace gives the area in units
 * and decides on scroll bars; pictureRects turns that into pixels, through fitFrame or, at real
 * size, realStart; paintView draws the result and keeps it in frameRect and frameClip. Layout
 * takes its scroll bars from the same calculations, so bars and picture agree. At real size
 * pictureRects also writes the corrected scroll position back into the state.
 */
#include <algorithm>
#include <cmath>

#include "app/core/ids.h"
#include "app/look/palette.h"
#include "app/look/screens.h"
#include "app/one_time/flows.h"
#include "app/remembered/remembered.h"

namespace kolibrant::app {
namespace {

constexpr int scrollBar = 16;     // units: the thickness of the real size's scroll bars
constexpr int fullScreenBar = 32;  // units: the bar above the picture in full screen

constexpr std::string_view fullScreenHint = "Volledig scherm  •  Druk op Esc of F11 om terug te gaan.";

// Rectangles that only touch give the all-zero one, which paintView compares against to see that
// nothing shows.
rect intersection(rect a, rect b) {
  const rect both{std::max(a.L, b.L), std::max(a.T, b.T), std::min(a.R, b.R), std::min(a.B, b.B)};
  return both.L < both.R && both.T < both.B ? both : rect{};
}

// At real size: the picture's place along one axis, centred when it fits, else moved by
// the scroll position (held to the picture's end).
std::int32_t realStart(std::int32_t areaStart, int area, int picture, std::int32_t& scroll) {
  if (picture <= area) {
    scroll = 0;
    return areaStart + (area - picture) / 2;
  }
  // With a picture of 1000 in an area of 800, a scroll of 250 becomes 200, and the picture's end
  // meets the area's. The return above keeps the upper limit of the clamp above zero.
  scroll = std::clamp(scroll, 0, picture - area);
  return areaStart - scroll;
}

}  // namespace

rect fitFrame(const Ui& ui, int fw, int fh, int x, int y, int w, int h) {
  if (fw < 1 || fh < 1) return {};
  const std::int64_t aw = ui.scale(w), ah = ui.scale(h);
  std::int64_t dw = aw;
  std::int64_t dh = fh * aw / fw;
  // The full width is tried first; a frame too tall for that takes the full height instead. In 960
  // x 720 pixels, a 1920 x 1080 frame becomes 960 x 540 and a 1000 x 2000 one 360 x 720.
  if (ah < dh) {
    dw = fw * ah / fh;
    dh = ah;
  }
  if (dw < 1 || dh < 1) return {};
  const auto left = static_cast<std::int32_t>(ui.scale(x) + (aw - dw) / 2);
  const auto top = static_cast<std::int32_t>(ui.scale(y) + (ah - dh) / 2);
  return rect{left, top, static_cast<std::int32_t>(left + dw), static_cast<std::int32_t>(top + dh)};
}

bool choosesMonitor(const UiState& s) { return s.screen == screenView && s.monitorCount >= 2; }

ViewPlace viewPlace(const Ui& ui) {
  const UiState& s = ui.state;
  const int W = s.clientWidth, H = s.clientHeight;
  if (s.viewMode == ViewMode::full) return {0, fullScreenBar, W, H - fullScreenBar};
  ViewPlace place{20, 92, W - 40, H - 166};
  if (s.viewMode != ViewMode::real || !s.lastFrame) return place;
  const int fw = s.lastFrame->w, fh = s.lastFrame->h;
  place.scrollX = ui.scale(place.w) < fw;
  place.scrollY = ui.scale(place.h - (place.scrollX ? scrollBar : 0)) < fh;
  // One bar takes room that can make the other necessary, so the width is tested again. At scale
  // 1, a 790 x 610 frame in 800 x 600 needs the vertical bar; that leaves a width of 784, so the
  // horizontal one is needed too.
  place.scrollX = place.scrollX || (place.scrollY && ui.scale(place.w - scrollBar) < fw);
  if (place.scrollX) place.h -= scrollBar;
  if (place.scrollY) place.w -= scrollBar;
  return place;
}

std::vector<Placement> scrollBarRows(const Ui& ui) {
  const ViewPlace place = viewPlace(ui);
  std::vector<Placement> rows;
  if (place.scrollX) rows.push_back({idScrollX, place.x, place.y + place.h, place.w, scrollBar});
  if (place.scrollY) rows.push_back({idScrollY, place.x + place.w, place.y, scrollBar, place.h});
  return rows;
}

PictureRects pictureRects(Ui& ui) {
  UiState& s = ui.state;
  if (!s.lastFrame) return {};
  const ViewPlace place = viewPlace(ui);
  if (s.viewMode != ViewMode::real) {
    const rect drawn = fitFrame(ui, s.lastFrame->w, s.lastFrame->h, place.x, place.y, place.w, place.h);
    return {drawn, drawn};
  }
  const rect area{ui.scale(place.x), ui.scale(place.y), ui.scale(place.x) + ui.scale(place.w),
                  ui.scale(place.y) + ui.scale(place.h)};
  const int fw = s.lastFrame->w, fh = s.lastFrame->h;
  const std::int32_t left = realStart(area.L, area.R - area.L, fw, s.scroll.X);
  const std::int32_t top = realStart(area.T, area.B - area.T, fh, s.scroll.Y);
  const rect drawn{left, top, left + fw, top + fh};
  return {drawn, intersection(drawn, area)};
}

bool paintView(Ui& ui, Canvas& c) {
  UiState& s = ui.state;
  const int W = s.clientWidth, H = s.clientHeight;
  const bool full = s.viewMode == ViewMode::full;
  if (full) {
    c.box(0, 0, W + 2, H + 2, palette::frameArea);
  } else {
    c.box(20, 92, W - 40, H - 166, palette::frameArea);
  }
  // Cleared first, so that a paint without a picture does not leave the place of an earlier one
  // behind.
  s.frameRect = {};
  s.frameClip = {};
  if (!s.lastFrame) {
    c.label("Schermbeeld ophalen…", 48, full ? 48 : 128, W - 96, 40, Font::body, palette::white, 0);
  } else {
    const auto [drawn, shown] = pictureRects(ui);
    if (drawn == rect{} || shown == rect{}) return false;  // smaller than a pixel: this paint ends here
    if (s.pictureKeyboard) {
      // The cue that keys go to the other pc: a ring in the accent colour around the picture.
      const int ring = ui.scale(3);
      // Drawn before the frame, which then covers all but the outer 3 units.
      c.roundedBox(rect{shown.L - ring, shown.T - ring, shown.R + ring, shown.B + ring}, palette::accent,
                   palette::accent, 0);
    }
    c.frame(*s.lastFrame, drawn, shown);
    if (s.remotePointer && s.lastFrame->w > 0 && s.lastFrame->h > 0) {
      // The hot spot on the middle of its picture pixel as drawn; the shape at its own size.
      const PointerView& p = *s.remotePointer;
      // Pixel 10 of a picture 1920 wide, drawn from 100 to 1060, lands on 100 + floor(10.5 * 960 /
      // 1920) = 105.
      const auto place = [](int at, int from, int to, int size) {
        return from + static_cast<int>(std::floor((at + 0.5) * (to - from) / size));
      };
      c.pointer(*p.shape, place(p.x, drawn.L, drawn.R, s.lastFrame->w) - p.shape->hotX,
                place(p.y, drawn.T, drawn.B, s.lastFrame->h) - p.shape->hotY, shown);
    }
    s.frameRect = drawn;
    s.frameClip = shown;
    // Works from frameRect, so it has to follow the assignment above.
    followDrawnSize(ui);
  }
  if (full) {
    // Painted after the picture, so it covers the part of the ring that reaches up into the bar.
    c.box(0, 0, W + 2, fullScreenBar, palette::background);
    c.label(s.pictureKeyboard ? s.statusLine : std::string(fullScreenHint), 16, 6, W - 32, 22, Font::small,
            palette::white, flagEllipsis);
    return true;
  }
  // Between the product name and the monitor list or button 108.
  c.label(s.statusLine, 265, 28, choosesMonitor(s) ? W - 714 : W - 494, 32, Font::small, palette::white, flagEllipsis);
  return true;
}

}  // namespace kolibrant::app
