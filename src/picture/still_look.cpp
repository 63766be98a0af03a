/*
 * Chooses which rows each look at a still screen copies, and compares those rows with the held
 * picture. The screen's size gives the gap between stripes and their height; each call of `next`
 * moves the stripes down by one height and starts over once every row was taken. stripesMatch
 * walks the same rows, skipping what this program's own windows cover.
 */
#include "picture/still_look.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kolibrant {
namespace {

int ceilDiv(long long a, long long b) { return static_cast<int>((a + b - 1) / b); }

// The gap between the tops of two stripes and the stripes' height for a screen.
struct Spacing {
  int every = 1;
  int rows = 1;
};

// With the default sizes, 1920 x 1080 gives every = 34 and 16 parts, so 2 rows a stripe and 17
// looks. At 3840 x 2160 every is 68 and the 64 parts would leave 1 row, but mostLooks raises it to
// 2, so 34 looks.
Spacing spacingFor(int width, int height, const StillLookSize& size) {
  const long long pixels = static_cast<long long>(width) * height;
  Spacing s;
  s.every = std::max(1, ceilDiv(height, std::max(1, size.stripes)));
  const int parts = std::clamp(ceilDiv(pixels, std::max(1LL, size.pixels)), 1, s.every);
  s.rows = std::max({1, s.every / parts, ceilDiv(s.every, std::max(1, size.mostLooks))});
  return s;
}

// The pieces of row `y`, `width` pixels wide, that lie outside every one of `own`.
std::vector<std::pair<int, int>> openSpans(int y, int width, std::span<const PixelRect> own) {
  std::vector<std::pair<int, int>> covered;
  for (const PixelRect& r : own) {
    if (y < r.y || y - r.y >= r.height) continue;
    const int left = std::clamp(r.x, 0, width);
    const int right = static_cast<int>(std::clamp<long long>(static_cast<long long>(r.x) + r.width, 0, width));
    if (left < right) covered.emplace_back(left, right);
  }
  // Sorted by left edge, one pass finds the gaps, with `from` the furthest right edge so far. At
  // width 100, pieces 10-30 and 20-50 leave 0-10 and 50-100.
  std::sort(covered.begin(), covered.end());
  std::vector<std::pair<int, int>> open;
  int from = 0;
  for (const auto& [left, right] : covered) {
    if (left > from) open.emplace_back(from, left);
    from = std::max(from, right);
  }
  if (from < width) open.emplace_back(from, width);
  return open;
}

}  // namespace

RowStripes StillLook::part(int width, int height, int look) const {
  const Spacing s = spacingFor(width, height, size_);
  const int first = look * s.rows;
  // The last look takes only what is left of the gap, so that it does not run into the next
  // stripe.
  return RowStripes{first, std::min(s.rows, s.every - first), s.every};
}

int StillLook::looksToSeeAll(int width, int height) const {
  const Spacing s = spacingFor(width, height, size_);
  return ceilDiv(s.every, s.rows);
}

RowStripes StillLook::next(int width, int height) {
  if (width <= 0 || height <= 0) return RowStripes{};
  const int looks = looksToSeeAll(width, height);
  // The modulo also brings the counter back in range when the screen's size changes and fewer
  // looks are needed.
  look_ = (look_ + 1) % looks;
  return part(width, height, look_);
}

bool stripesMatch(const Image& taken, const RowStripes& stripes, const Image& held, std::span<const PixelRect> own) {
  if (taken.width != held.width || taken.order != held.order || taken.height != rowsTaken(stripes, held.height) ||
      stripes.every < 1 || stripes.rows < 1 || stripes.first < 0) {
    return false;
  }
  // Counts rows in the packed copy, while `y` is the row's place on the held screen.
  int row = 0;
  for (int top = stripes.first; top < held.height; top += stripes.every) {
    for (int y = top; y < std::min(top + stripes.rows, held.height); ++y, ++row) {
      if (own.empty()) {
        if (std::memcmp(taken.at(0, row), held.at(0, y), held.stride()) != 0) return false;
        continue;
      }
      for (const auto& [left, right] : openSpans(y, held.width, own)) {
        if (std::memcmp(taken.at(left, row), held.at(left, y), static_cast<std::size_t>(right - left) * 4) != 0) {
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace kolibrant
