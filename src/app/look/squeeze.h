#pragma once

// Screens lower than their design. The rows anchored to the bottom of a screen follow the
// client height; those anchored to the top keep their design places as long as they fit
// above them. Below that height the gaps between sections give up room, in the order a
// screen lists them (least important first), each no more than its room, and every row below
// a gap moves up by what that gap gave. Layout and painting of a screen take the same
// squeeze, so texts and controls move together.
//
// Where all the gaps together are not enough, a screen changes its arrangement in steps:
// a rearrangement is a gap that gives all of its room or nothing (a row moved beside
// another, a headline left out), taken in the order listed, each only while the gaps
// alone cannot make up what is missing; the gaps then give what is still wanted.

#include <initializer_list>
#include <vector>

namespace kolibrant::app {

struct Gap {
  int at;              // the design y where the gap ends: rows from here down move up
  int room;            // how many units the gap may give
  bool whole = false;  // a rearrangement: all of its room or nothing
};

class Squeeze {
 public:
  // `fits`: the lowest client height at which the design fits as it is.
  Squeeze(int H, int fits, std::initializer_list<Gap> gaps);
  // A design y of a top-anchored row, moved up by the gaps above it.
  [[nodiscard]] int operator()(int y) const;
  // Whether the rearrangement whose gap ends at `at` is taken.
  [[nodiscard]] bool rearranged(int at) const;

 private:
  std::vector<Gap> given_;  // what each gap gave
};

// The screens that need room below their design height (the client height H in units).
Squeeze homeSqueeze(int H);
Squeeze devicesSqueeze(int H);
Squeeze accessSqueeze(int H);

}  // namespace kolibrant::app
