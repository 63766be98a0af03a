#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/event.h"

namespace kolibrant {

// What one side has pressed and not yet let go of: the buttons and keys of the events it
// sent or injected, so that whatever ends a session can let go of them all. Not locked:
// its owner keeps it beside the events it guards.
class PressedInput {
 public:
  // Takes an event after it went out: "press" and "keydown" hold their button or key (once,
  // however often repeated), "release" and "keyup" let go of it, and every event with a
  // place on the screen moves the place where buttons are let go.
  void note(const event& e);
  [[nodiscard]] bool empty() const { return held_.empty(); }
  // Events that let go of everything still held, newest first: a "release" of each button
  // at the last place the pointer was sent to (with that event's Monitor), a "keyup" of
  // each key. Empty when nothing is held; nothing changes until `clear`.
  [[nodiscard]] std::vector<event> releases() const;
  void clear() { held_.clear(); }

 private:
  struct Held {
    bool button;
    std::string name;
  };
  std::vector<Held> held_;  // oldest first
  double x_ = 0;
  double y_ = 0;
  std::optional<std::int64_t> monitor_;
};

}  // namespace kolibrant
