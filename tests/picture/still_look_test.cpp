#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "picture/still_look.h"
#include "synthetic_screen.h"

using namespace kolibrant;

namespace {

// The screen rows that `stripes` take, top to bottom.
std::vector<int> rowsOf(const RowStripes& stripes, int height) {
  std::vector<int> rows;
  for (int top = stripes.first; top < height; top += stripes.every) {
    for (int y = top; y < std::min(top + stripes.rows, height); ++y) rows.push_back(y);
  }
  return rows;
}

// What a capture gives for a look at `stripes` of `screen`.
Image taken(const Image& screen, const RowStripes& stripes) {
  const std::vector<int> rows = rowsOf(stripes, screen.height);
  Image out = Image::uninitialised(screen.width, static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::memcpy(out.at(0, static_cast<int>(i)), screen.at(0, rows[i]), screen.stride());
  }
  return out;
}

}  // namespace

TEST(StillLook, EveryRowIsTakenWithinTheBoundAndNoLookTakesMoreThanItsShare) {
  struct Case {
    int width, height;
    bool whole;     // a part would save nothing
    bool ownShare;  // within its share of pixels, which a very large screen passes to keep the bound
  };
  const StillLookSize size;
  for (const Case c : {Case{96, 64, true, true}, Case{1920, 1080, false, true}, Case{3840, 2160, false, false},
                       Case{7680, 4320, false, false}, Case{1366, 768, false, true}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    StillLook looks(size);
    const int bound = looks.looksToSeeAll(c.width, c.height);
    std::set<int> seen;
    int largestGap = 0;
    for (int i = 0; i < bound; ++i) {
      const RowStripes stripes = looks.next(c.width, c.height);
      const std::vector<int> rows = rowsOf(stripes, c.height);
      ASSERT_EQ(static_cast<int>(rows.size()), rowsTaken(stripes, c.height));
      if (c.whole) {
        EXPECT_EQ(static_cast<int>(rows.size()), c.height);
        continue;
      }
      if (c.ownShare) {
        EXPECT_LE(static_cast<long long>(rows.size()) * c.width, size.pixels);
      }
      // About as many copies as asked, and none of them far apart.
      EXPECT_LE((c.height + stripes.every - 1) / stripes.every, size.stripes + 1);
      for (std::size_t k = 1; k < rows.size(); ++k) largestGap = std::max(largestGap, rows[k] - rows[k - 1]);
      seen.insert(rows.begin(), rows.end());
    }
    if (c.whole) {
      EXPECT_EQ(bound, 1);
      continue;
    }
    EXPECT_EQ(static_cast<int>(seen.size()), c.height);
    // A dialog or a highlighted button of 120 rows (twice that on a screen past 4K, where
    // it shows as large) is always seen at the first look.
    EXPECT_LE(largestGap, c.height > 2160 ? 240 : 120);
    EXPECT_LE(bound, size.mostLooks);
  }
}

TEST(StillLook, TheRowsTakenMatchOnlyWhileTheyAreUnchangedOutsideTheOwnWindows) {
  const Image held = kolibrant::testing::syntheticScreen(64, 40);
  const RowStripes stripes{2, 3, 10};  // rows 2-4, 12-14, 22-24 and 32-34
  const std::vector<PixelRect> own = {PixelRect{40, 10, 30, 8}};
  struct Case {
    const char* what;
    int x, y;
    bool matches;
  };
  for (const Case c : {Case{"nothing changed", -1, -1, true},
                       Case{"a pixel in a row taken", 5, 13, false},
                       Case{"the last pixel of the last row taken", 63, 34, false},
                       Case{"a pixel in a row not taken", 5, 15, true},
                       Case{"a pixel in the own window", 45, 13, true},
                       Case{"a pixel left of the own window", 39, 13, false}}) {
    SCOPED_TRACE(c.what);
    Image now = held;
    if (c.x >= 0) now.at(c.x, c.y)[1] ^= 0x40;
    EXPECT_EQ(stripesMatch(taken(now, stripes), stripes, held, own), c.matches);
  }
  // Rows of other stripes, or of another screen, never match.
  EXPECT_FALSE(stripesMatch(taken(held, RowStripes{2, 2, 10}), stripes, held));
  EXPECT_FALSE(stripesMatch(taken(kolibrant::testing::syntheticScreen(64, 50), stripes), stripes, held));
}
