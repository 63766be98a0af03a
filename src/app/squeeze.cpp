#include "app/squeeze.h"

#include <algorithm>

namespace kolibrant::app {

Squeeze::Squeeze(int H, int fits, std::initializer_list<Gap> gaps) {
  int wanted = std::max(0, fits - H);
  for (const Gap& gap : gaps) {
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

// The status line (642, 48 high) is the lowest row and nothing is anchored below it.
Squeeze homeSqueeze(int H) {
  return Squeeze(H, 642 + 48,
                 {
                     {108, 16},  // header to headline: 32 -> 16
                     {228, 17},  // tagline to the cards: 33 -> 16
                     {642, 12},  // the two buttons to the status line: 24 -> 12
                     {558, 10},  // inside the cards, below their buttons: 27 -> 17
                     {576, 8},   // the cards to the two buttons: 18 -> 10
                 });
}

// The hint at H - 63 lies under "Verbinden" (570, 40 high).
Squeeze devicesSqueeze(int H) {
  return Squeeze(H, 570 + 40 + 63,
                 {
                     {119, 23},  // header to the title: 43 -> 20
                     {480, 8},   // the saved pc's section to the new pairing: 16 -> 8
                     {178, 7},   // title to the list's caption: 17 -> 10
                     {266, 8},   // the list to the captions of its fields: 24 -> 16
                 });
}

// Terug at H - 60 lies under the status line (590, 52 high), the permanent status at
// H - 57 under it and under "Verbinding stoppen" (594, 40 high).
Squeeze accessSqueeze(int H) {
  return Squeeze(H, 590 + 52 + 60,
                 {
                     {590, 9},   // the helpers' row to the stop row: 17 -> 8
                     {112, 20},  // header to the title: 36 -> 16
                     {206, 13},  // this pc's name to the check boxes: 25 -> 12
                     {503, 11},  // the code row to the helpers' heading: 21 -> 10
                     {366, 6},   // the lists to their buttons: 15 -> 9
                 });
}

}  // namespace kolibrant::app
