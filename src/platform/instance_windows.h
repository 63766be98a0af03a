#pragma once

#include "base/error.h"
#include "winapi/handles.h"

namespace kolibrant {

// The mark of this instance. The program never waits on the mutex: its existence is the
// mark, and Windows removes it with the last handle, also after a crash.
struct InstanceMark {
  win::KernelHandle mutex;
  bool anotherRunning = false;
};

// Creates (or opens) the mutex named after the device file of `profilePath`. With
// anotherRunning, an instance for the same file was there first.
Result<InstanceMark> oneInstance();

}  // namespace kolibrant
