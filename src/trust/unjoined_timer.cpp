#include "trust/unjoined_timer.h"

namespace kolibrant {

unjoinedTimer::unjoinedTimer(std::weak_ptr<host> session, std::chrono::milliseconds delay)
    : thread_([cancel = cancel_, session = std::move(session), delay] {
        if (cancel.waitFor(delay)) return;
        if (auto h = session.lock()) h->stopUnjoined();
      }) {}

unjoinedTimer::~unjoinedTimer() {
  cancel_.cancel();
  thread_.join();
}

}  // namespace kolibrant
