#pragma once

#include <span>

#include "base/image.h"
#include "picture/capture.h"
#include "picture/own_layer.h"

namespace kolibrant {

// How much of a still screen one look for a change copies. A whole 3840 x 2160 screen costs
// some 40 ms to copy under Wine, most of it in the X server; looking at it every 40 to 200 ms
// would cost a fifth of a core. A look copies stripes of rows spread down the whole screen
// instead, so that anything taller than the gap between them (a dialog, a menu, a click's
// highlight) is seen at the first look, and moves them on from look to look so that a
// change of one pixel is seen within a bounded number of looks.
struct StillLookSize {
  // The most pixels one look copies: a sixteenth of a 1920 x 1080 screen, whose half a
  // megabyte the heap keeps for the next look. A megabyte goes back to the system and costs
  // its page faults again at every look: 3 of a look's 7 ms at 1920 x 1080 under Wine.
  long long pixels = 1920LL * 1080 / 16;
  // About how many stripes a look copies down the screen: each is one copy from the
  // screen, and each copy costs a round trip to the X server under Wine.
  int stripes = 32;
  // The most looks in a row before every row was taken: on a very large screen a look
  // takes more than `pixels` rather than leave a small change unseen for long.
  int mostLooks = 40;
};

// The rows of the next looks at a still screen, one look at a time (the host's frame slot
// sees to it).
class StillLook {
 public:
  explicit StillLook(StillLookSize size = {}) : size_(size) {}
  // The rows the next look at a screen of `width` x `height` takes: the whole screen when
  // a part would save nothing. Every row is taken within looksToSeeAll() looks in a row.
  RowStripes next(int width, int height);
  // How many looks in a row take every row of such a screen once.
  int looksToSeeAll(int width, int height) const;

 private:
  RowStripes part(int width, int height, int look) const;
  StillLookSize size_;
  int look_ = 0;
};

// Whether `taken`, the rows `stripes` took of a screen (packed, as CaptureWish::stripes
// gives them), are those of `held` outside `own` (this program's own windows, which never
// count as a change). A picture of another width or order, or with another number of rows,
// never matches.
bool stripesMatch(const Image& taken, const RowStripes& stripes, const Image& held,
                  std::span<const PixelRect> own = {});

}  // namespace kolibrant
