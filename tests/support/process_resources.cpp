/*
 * Counts this process's threads and open handles and reads its CPU time, through the Win32 API on
 * Windows and through /proc and getrusage elsewhere. settleTo works on top of either version,
 * taking counts until they are back at an earlier level.
 */
#include "process_resources.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <filesystem>
#include <sys/resource.h>
#endif

namespace kolibrant::testing {

#ifdef _WIN32

ProcessResources processResources() {
  ProcessResources r;
  DWORD handles = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &handles)) r.handles = static_cast<int>(handles);
  // The snapshot lists the threads of the whole system, hence the owner check below. It is opened
  // after the handles were counted, so its own handle is not among them.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is filled in.
    entry.dwSize = sizeof(entry);
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
      if (entry.th32OwnerProcessID == self) ++r.threads;
    }
    CloseHandle(snapshot);
  }
  return r;
}

std::chrono::microseconds processCpuTime() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return {};
  const auto ticks = [](FILETIME t) { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  // FILETIME counts in steps of 100 ns, ten to a microsecond: 25,000,000 ticks are 2,500,000 µs.
  return std::chrono::microseconds((ticks(kernel) + ticks(user)) / 10);
}

#else

namespace {

// Errors go to `ec` instead of being thrown; a folder that cannot be opened counts as 0.
int entriesIn(const char* folder) {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    ++n;
  }
  return n;
}

}  // namespace

ProcessResources processResources() {
  // The listing of /proc/self/fd holds one descriptor of its own while it runs.
  return ProcessResources{.threads = entriesIn("/proc/self/task"), .handles = entriesIn("/proc/self/fd") - 1};
}

std::chrono::microseconds processCpuTime() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto micros = [](timeval t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

#endif

std::string ProcessResources::describe() const {
  return std::to_string(threads) + " threads, " + std::to_string(handles) + " handles";
}

ProcessResources settleTo(const ProcessResources& before, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto now = processResources();
    // The count comes before the deadline check, so even a zero timeout gives a real one. The
    // caller has to compare the result to learn which condition ended the wait.
    if ((now.threads <= before.threads && now.handles <= before.handles) || std::chrono::steady_clock::now() > until) {
      return now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace kolibrant::testing
