/*
 * Remembers where each own window lies and paints earlier pixels over such places in a new
 * capture. The places are shared between threads under one mutex; `within` hands out its own list
 * of rectangles, so no lock is needed while `keepHeld` copies pixels.
 */
#include "picture/own_layer.h"

#include <algorithm>
#include <cstring>

namespace kolibrant {
namespace {

std::size_t slot(OwnWindow window) { return static_cast<std::size_t>(window); }

// `r` cut to a picture of `width` by `height`; none when nothing of it is left.
std::optional<PixelRect> clipped(PixelRect r, int width, int height) {
  // With x -10 and width 30 in a picture 100 wide, left becomes 0 and right 20, so 20 columns
  // stay.
  const int left = std::max(r.x, 0), top = std::max(r.y, 0);
  // In 64 bits: the window side's numbers come from outside this process.
  const long long right = std::min<long long>(static_cast<long long>(r.x) + r.width, width);
  const long long bottom = std::min<long long>(static_cast<long long>(r.y) + r.height, height);
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelRect{left, top, static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

}  // namespace

void OwnLayer::place(OwnWindow window, const MonitorArea& where) {
  std::lock_guard lock(mu_);
  places_[slot(window)] = where;
}

void OwnLayer::clear(OwnWindow window) {
  std::lock_guard lock(mu_);
  places_[slot(window)].reset();
}

std::vector<PixelRect> OwnLayer::within(const MonitorArea& monitor) const {
  std::vector<PixelRect> inside;
  std::lock_guard lock(mu_);
  for (const auto& place : places_) {
    if (!place) continue;
    // On a monitor whose x is -1920, a window at -1800 lands at column 120 of the picture.
    const PixelRect onMonitor{place->x - monitor.x, place->y - monitor.y, place->width, place->height};
    if (auto r = clipped(onMonitor, monitor.width, monitor.height)) inside.push_back(*r);
  }
  return inside;
}

void keepHeld(const Image& held, Image& capture, std::span<const PixelRect> areas) {
  // Pictures that differ in size or pixel order share no offsets, so the capture then stays as it
  // was taken.
  if (held.width != capture.width || held.height != capture.height || held.order != capture.order) return;
  for (const PixelRect& area : areas) {
    const auto r = clipped(area, capture.width, capture.height);
    if (!r) continue;
    // Row by row, at four bytes a pixel, since an area may be narrower than the picture.
    for (int y = r->y; y < r->y + r->height; ++y) {
      std::memcpy(capture.at(r->x, y), held.at(r->x, y), static_cast<std::size_t>(r->width) * 4);
    }
  }
}

}  // namespace kolibrant
