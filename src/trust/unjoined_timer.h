#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "base/context.h"
#include "session/host.h"

namespace kolibrant {

// Ends a session host that nobody joined within `delay`: an admitted helper who never
// comes would otherwise hold the permanent session slot for the host's whole life.
// Destroying the timer cancels it and waits for its thread; the host is only watched,
// never kept alive.
class unjoinedTimer {
 public:
  unjoinedTimer(std::weak_ptr<host> session, std::chrono::milliseconds delay);
  ~unjoinedTimer();
  unjoinedTimer(const unjoinedTimer&) = delete;
  unjoinedTimer& operator=(const unjoinedTimer&) = delete;

 private:
  Context cancel_ = Context::background().withCancel();
  std::thread thread_;
};

}  // namespace kolibrant
