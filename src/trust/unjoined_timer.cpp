/*
 * The callback holds a weak reference, so a host already gone is left alone.
 */
#include "trust/unjoined_timer.h"

namespace kolibrant {

unjoinedTimer::unjoinedTimer(std::weak_ptr<host> session, std::chrono::milliseconds delay) {
  timer_.start(delay, [session = std::move(session)] {
    if (auto h = session.lock()) h->stopUnjoined();
  });
}

}  // namespace kolibrant
