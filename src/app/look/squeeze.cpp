#include "app/look/squeeze.h"

#include <algorithm>

namespace kolibrant::app {

Squeeze::Squeeze(int H, int fits, std::initializer_list<Gap> gaps) {
  int wanted = std::max(0, fits - H);
  int gapRoom = 0;
  for (const Gap& gap : gaps) {
    if (!gap.whole) gapRoom += gap.room;
  }
  for (const Gap& gap : gaps) {
    if (!gap.whole || wanted <= gapRoom) continue;
    given_.push_back(gap);
    wanted -= gap.room;
  }
  for (const Gap& gap : gaps) {
    if (gap.whole) continue;
    const int given = std::min(wanted, gap.room);
    if (given > 0) given_.push_back({gap.at, given});
    wanted -= given;
  }
}

int Squeeze::operator()(int y) const {
  int moved = y;
  for (const Gap& gap : given_) {
    if (y >= gap.at) moved -= gap.room;
  }
  return moved;
}

bool Squeeze::rearranged(int at) const {
  return std::ranges::any_of(given_, [at](const Gap& gap) { return gap.whole && gap.at == at; });
}

// The status line (642, 48 high) is the lowest row and nothing is anchored below it.
// Compact: without the headline and its tagline the cards start 16 under the header.
Squeeze homeSqueeze(int H) {
  return Squeeze(H, 642 + 48,
                 {
                     {108, 16},  // header to headline: 32 -> 16
                     {228, 17},  // tagline to the cards: 33 -> 16
                     {642, 12},  // the two buttons to the status line: 24 -> 12
                     {558, 10},  // inside the cards, below their buttons: 27 -> 17
                     {576, 8},   // the cards to the two buttons: 18 -> 10
                     {228, 103, true},  // the headline and tagline give way
                 });
}

// The hint at H - 63 lies under "Verbinden" (570, 40 high). Compact: "Verbinden" beside
// the code field, then without the title the list's caption starts 20 under the header.
Squeeze devicesSqueeze(int H) {
  return Squeeze(H, 570 + 40 + 63,
                 {
                     {119, 23},  // header to the title: 43 -> 20
                     {480, 8},   // the saved pc's section to the new pairing: 16 -> 8
                     {178, 7},   // title to the list's caption: 17 -> 10
                     {266, 8},   // the list to the captions of its fields: 24 -> 16
                     {570, 53, true},  // "Verbinden" moves up beside the code
                     {178, 52, true},  // the title gives way
                 });
}

// Terug at H - 60 lies under the status line (590, 52 high), the permanent status at
// H - 57 under it and under "Verbinding stoppen" (594, 40 high). Compact: that row joins
// the one of "Terug" (the helpers' row then ends 10 above the status at H - 66), this pc's
// name stands beside the title, and the two check boxes side by side.
Squeeze accessSqueeze(int H) {
  return Squeeze(H, 590 + 52 + 60,
                 {
                     {590, 9},   // the helpers' row to the stop row: 17 -> 8
                     {112, 20},  // header to the title: 36 -> 16
                     {206, 13},  // this pc's name to the check boxes: 25 -> 12
                     {503, 11},  // the code row to the helpers' heading: 21 -> 10
                     {366, 6},   // the lists to their buttons: 15 -> 9
                     // With the ordinary gap above, what the stop row's leaving frees:
                     // 573 + 10 + 66 is 53 below the design's 702.
                     {590, 44, true},
                     {206, 32, true},  // this pc's name moves beside the title (11 above the check boxes)
                     {244, 38, true},  // the second check box beside the first
                 });
}

}  // namespace kolibrant::app
