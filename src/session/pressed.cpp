/*
 * Keeps held buttons and keys in one list ordered by first press, which note edits and releases
 * reads backwards; the pointer's place is stored once, for all buttons together.
 */
#include "session/pressed.h"

#include <algorithm>

namespace kolibrant {
void PressedInput::note(const event& e) {
  if (placesPointer(e.Kind)) {
    x_ = e.X;
    y_ = e.Y;
    monitor_ = e.Monitor;
  }
  const bool button = e.Kind == "press" || e.Kind == "release";
  const bool key = e.Kind == "keydown" || e.Kind == "keyup";
  if (!button && !key) return;
  // The flag is part of the match, so a button and a key with the same name stay apart.
  auto at = std::ranges::find_if(held_, [&](const Held& h) { return h.button == button && h.name == e.Text; });
  if (e.Kind == "press" || e.Kind == "keydown") {
    // A key that repeats while held stays where it was first pressed.
    if (at == held_.end()) held_.push_back({button, e.Text});
  } else if (at != held_.end()) {
    held_.erase(at);
  }
}

std::vector<event> PressedInput::releases() const {
  std::vector<event> out;
  out.reserve(held_.size());
  // Control then C held gives keyup C, then keyup Control.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
    event e;
    e.Text = it->name;
    if (it->button) {
      e.Kind = "release";
      e.X = x_;
      e.Y = y_;
      e.Monitor = monitor_;
    } else {
      e.Kind = "keyup";
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace kolibrant
