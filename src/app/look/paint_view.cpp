#include "app/core/ids.h"
#include "app/look/palette.h"
#include "app/look/screens.h"
#include "app/remembered/remembered.h"

namespace kolibrant::app {

rect fitFrame(const Ui& ui, int fw, int fh, int x, int y, int w, int h) {
  if (fw < 1 || fh < 1) return {};
  const std::int64_t aw = ui.scale(w), ah = ui.scale(h);
  std::int64_t dw = aw;
  std::int64_t dh = fh * aw / fw;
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

bool paintView(Ui& ui, Canvas& c) {
  UiState& s = ui.state;
  const int W = s.clientWidth, H = s.clientHeight;
  const bool control = s.activeViewer && s.activeViewer->control();
  const int A = control ? H - 166 : H - 116;  // room for the text row when controlling
  c.box(20, 92, W - 40, A, palette::frameArea);
  s.frameRect = {};
  if (!s.lastFrame) {
    c.label("Schermbeeld ophalen…", 48, 128, W - 96, 40, Font::body, palette::white, 0);
  } else {
    const rect drawn = fitFrame(ui, s.lastFrame->w, s.lastFrame->h, 20, 92, W - 40, A);
    if (drawn == rect{}) return false;  // smaller than a pixel: this paint ends here
    c.frame(*s.lastFrame, drawn);
    s.frameRect = drawn;
  }
  // Between the product name and the monitor list or button 108.
  c.label(s.statusLine, 265, 28, choosesMonitor(s) ? W - 714 : W - 494, 32, Font::small, palette::white, flagEllipsis);
  return true;
}

}  // namespace kolibrant::app
