#pragma once

#include <stdexcept>
#include <string>

namespace kolibrant::window {

// A failure that ordinary use cannot cause (Windows refusing a child control). Raised on the
// UI thread, carried out of the window procedure and shown by `main` in the start-up dialog.
class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kolibrant::window
