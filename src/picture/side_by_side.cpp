/*
 * Shares the job numbers out through one atomic counter, so that a thread done with a short job
 * takes the next one at once.
 */
#include "picture/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace kolibrant {

void sideBySide(std::size_t count, std::size_t workers, const std::function<void(std::size_t)>& job) {
  std::atomic<std::size_t> next = 0;
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) job(i);
  };
  // Declared after `next` and `work`, so these threads are joined before what they refer to goes
  // away.
  std::vector<std::jthread> helpers;
  const std::size_t extra = std::min(workers, count) > 1 ? std::min(workers, count) - 1 : 0;
  for (std::size_t i = 0; i < extra; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
}

std::size_t codingWorkers() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4); }

}  // namespace kolibrant
