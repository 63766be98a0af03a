#pragma once

#include <chrono>
#include <memory>

#include "net/runtime.h"
#include "session/host.h"

namespace kolibrant {

// Ends a session host that nobody joined within `delay`: an admitted helper who never
// comes would otherwise hold the permanent session slot for the host's whole life.
// A timer on the network runtime; destroying it cancels it without waiting. The host is
// only watched, never kept alive.
class unjoinedTimer {
 public:
  unjoinedTimer(std::weak_ptr<host> session, std::chrono::milliseconds delay);

 private:
  RuntimeTimer timer_;
};

}  // namespace kolibrant
