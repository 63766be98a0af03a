#pragma once

#include <chrono>
#include <string>

namespace kolibrant::testing {

// The threads and the open handles (descriptors on Linux) of this process.
struct ProcessResources {
  int threads = 0;
  int handles = 0;
  [[nodiscard]] std::string describe() const;
};

ProcessResources processResources();

// Polls until the process is back at (or below) `before`, or `timeout` passes; gives the
// last count. Threads and sockets end a moment after the objects that owned them.
ProcessResources settleTo(const ProcessResources& before, std::chrono::milliseconds timeout);

// The CPU time (user and system) this process has used so far.
std::chrono::microseconds processCpuTime();

}  // namespace kolibrant::testing
