#include "picture/scroll_match.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kolibrant {
namespace {

// A run shorter than this is no page: a few lines that happen to repeat.
constexpr int leastRun = 32;
// The rows that tell which columns moved.
constexpr std::size_t samples = 64;

// What a row holds within `within`.
std::string_view rowOf(const Image& image, PixelRect within, int y) {
  return {reinterpret_cast<const char*>(image.at(within.x, y)), static_cast<std::size_t>(within.width) * 4};
}

// Rows are told apart by a stripe down the middle of the area: enough to recognise a line
// of text, and a screen-wide scroll hashes two kilobytes a row instead of its whole.
// The run found is then checked on whole rows.
constexpr int stripeWidth = 512;
PixelRect stripeOf(PixelRect within) {
  const int width = std::min(within.width, stripeWidth);
  return {within.x + (within.width - width) / 2, within.y, width, within.height};
}

bool oneColour(std::string_view row) { return row.size() <= 4 || row.substr(4) == row.substr(0, row.size() - 4); }

// Areas this close belong to one group: the lines of a page, with their short ends.
constexpr int groupGap = 2 * jpegBlock;
// Past this many areas the grouping would cost more than it may save: all form one group.
constexpr std::size_t mostGrouped = 512;

PixelRect joined(PixelRect a, PixelRect b) {
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  return {left, top, std::max(a.x + a.width, b.x + b.width) - left, std::max(a.y + a.height, b.y + b.height) - top};
}

bool close(PixelRect a, PixelRect b) {
  return a.x - groupGap < b.x + b.width && b.x - groupGap < a.x + a.width && a.y - groupGap < b.y + b.height &&
         b.y - groupGap < a.y + a.height;
}

long long areaOf(PixelRect r) { return static_cast<long long>(r.width) * r.height; }

}  // namespace

std::optional<AreaMove> findScroll(const Image& before, const Image& after, PixelRect within) {
  if (before.width != after.width || before.height != after.height || within.width < 1 ||
      within.height < leastRun) {
    return std::nullopt;
  }
  const int top = within.y, bottom = within.y + within.height;
  // Where each row of the old picture was, by its contents; a row seen twice tells nothing.
  constexpr int seenTwice = -1;
  std::unordered_map<std::size_t, int> wasAt;
  wasAt.reserve(static_cast<std::size_t>(within.height));
  const std::hash<std::string_view> hash;
  const PixelRect stripe = stripeOf(within);
  for (int y = top; y < bottom; ++y) {
    const std::string_view row = rowOf(before, stripe, y);
    if (oneColour(row)) continue;
    auto [at, fresh] = wasAt.emplace(hash(row), y);
    if (!fresh) at->second = seenTwice;
  }
  // Every row of the new picture found elsewhere in the old one votes for its shift.
  std::unordered_map<int, int> votes;
  for (int y = top; y < bottom; ++y) {
    const std::string_view row = rowOf(after, stripe, y);
    if (oneColour(row)) continue;
    auto at = wasAt.find(hash(row));
    if (at != wasAt.end() && at->second != seenTwice && at->second != y) ++votes[at->second - y];
  }
  const auto best = std::max_element(votes.begin(), votes.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  if (best == votes.end() || best->second < leastRun / 4) return std::nullopt;
  const int shift = best->first;  // the old row of each new row, relative to it
  // The area's changed cells may reach past what moved, by up to a cell on either side:
  // the columns that moved are those where the rows that showed the shift agree.
  std::vector<int> shown;
  for (int y = std::max(top, top - shift); y < std::min(bottom, bottom - shift); ++y) {
    const std::string_view row = rowOf(after, stripe, y);
    if (!oneColour(row) && row == rowOf(before, stripe, y + shift)) shown.push_back(y);
  }
  const std::size_t every = std::max<std::size_t>(1, shown.size() / samples);
  auto columnMoved = [&](int x) {
    for (std::size_t i = 0; i < shown.size(); i += every) {
      if (std::memcmp(after.at(x, shown[i]), before.at(x, shown[i] + shift), 4) != 0) return false;
    }
    return true;
  };
  int left = stripe.x, right = stripe.x + stripe.width;
  while (left > within.x && columnMoved(left - 1)) --left;
  while (right < within.x + within.width && columnMoved(right)) ++right;
  within = PixelRect{left, within.y, right - left, within.height};
  // The longest run of rows that the shift gives exactly, one-coloured rows included.
  const int first = std::max(top, top - shift), last = std::min(bottom, bottom - shift);
  int runStart = first, bestStart = first, bestLength = 0;
  for (int y = first; y <= last; ++y) {
    const bool same = y < last && rowOf(after, within, y) == rowOf(before, within, y + shift);
    if (same) continue;
    if (y - runStart > bestLength) bestStart = runStart, bestLength = y - runStart;
    runStart = y + 1;
  }
  if (bestLength < std::max(leastRun, within.height / 4)) return std::nullopt;
  return AreaMove{PixelRect{within.x, bestStart + shift, within.width, bestLength}, within.x, bestStart};
}

std::optional<AreaMove> findScroll(const Image& before, const Image& after, const std::vector<PixelRect>& changed) {
  if (changed.empty()) return std::nullopt;
  struct Group {
    PixelRect bounds;
    long long area;
  };
  std::vector<Group> groups;
  if (changed.size() > mostGrouped) {
    groups.push_back({changed.front(), 0});
    for (const PixelRect& r : changed) groups.front().bounds = joined(groups.front().bounds, r);
  } else {
    for (const PixelRect& r : changed) groups.push_back({r, areaOf(r)});
    // Joins any two groups that lie close until none do; a group that grew is held against
    // all the others again.
    for (std::size_t i = 0; i < groups.size(); ++i) {
      for (std::size_t j = 0; j < groups.size(); ++j) {
        if (j == i || !close(groups[i].bounds, groups[j].bounds)) continue;
        groups[i] = {joined(groups[i].bounds, groups[j].bounds), groups[i].area + groups[j].area};
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(j));
        if (j < i) --i;
        j = static_cast<std::size_t>(-1);
      }
    }
  }
  const auto largest =
      std::max_element(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.area < b.area; });
  return findScroll(before, after, largest->bounds);
}

}  // namespace kolibrant
