#pragma once

#include <windows.h>

// The performance counter in microseconds: the recorder stamps what it gets with it and the
// driver compares those stamps with its own, so both processes must count the same way.
inline long long microsecondsNow() {
  LARGE_INTEGER count, frequency;
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  return count.QuadPart / frequency.QuadPart * 1000000 +
         count.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}
