#pragma once

#include <cstddef>
#include <functional>

namespace kolibrant {

// Runs job(0) to job(count - 1) on up to `workers` threads, the calling thread one of them,
// and returns when all have run. The jobs must not write the same memory. When no further
// thread can be started the calling thread runs them all.
void sideBySide(std::size_t count, std::size_t workers, const std::function<void(std::size_t)>& job);

// The threads that the coding of one large picture may use: this pc's processors, at most
// four, for a picture comes every few dozen milliseconds and the other side codes too.
std::size_t codingWorkers();

}  // namespace kolibrant
