#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>

#include <gtest/gtest.h>

#include "support.h"

using namespace kolibrant;
using namespace kolibrant::trusttest;

namespace {

// The record after `n` changes; its lists grow and shrink so that old and new files
// differ in size as well as in content.
deviceData recordFor(int n) {
  deviceData d = validRecord();
  d.BindIP = std::to_string(n);
  d.Name = "Ronde " + std::to_string(n);
  d.Saved.emplace();
  for (int i = 0; i < n % 5; ++i) d.Saved->push_back(savedNumber(n + i));
  if (n % 3 != 0) d.Helpers = std::vector<trustedHelper>(static_cast<std::size_t>(n % 3), helperNumber(n));
  return d;
}

int counterOf(const deviceData& d) { return std::stoi(d.BindIP); }

// Runs in the forked child, on its copy of the vault that the parent loaded last:
// changes the record again and again and reports each change that `update` has
// confirmed with one byte on `report`, until it is killed.
[[noreturn]] void writeForever(vault& v, int report) {
  for (;;) {
    Status result = v.update([](deviceData& d) -> Status {
      d = recordFor(counterOf(d) + 1);
      return {};
    });
    char done = 1;
    if (!result || ::write(report, &done, 1) != 1) ::_exit(3);
  }
}

// Reads one confirmation; false when the child is gone.
bool readConfirmation(int fd) {
  char byte;
  ssize_t count;
  do {
    count = ::read(fd, &byte, 1);
  } while (count < 0 && errno == EINTR);
  return count == 1;
}

// KOLIBRANT_CRASH_KILLS and KOLIBRANT_CRASH_FOLDER make the long run (scripts/vault-crash):
// many more kills, on a folder of a disk file system where the flush is real.
int killCount() {
  const char* text = std::getenv("KOLIBRANT_CRASH_KILLS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 100;
}

fs::path crashFolderBase() {
  if (const char* text = std::getenv("KOLIBRANT_CRASH_FOLDER"); text != nullptr && *text != 0) return text;
  // The kill tests whether the switch from old to new is atomic, which does not depend
  // on the disk; on a memory file system the flush costs nothing and many kills fit in
  // a short run.
  const fs::path memory = "/dev/shm";
  return fs::is_directory(memory) ? memory : fs::temp_directory_path();
}

// Spins rather than sleeps: the point is only to land the kill at a random moment inside
// the next write, which takes a few milliseconds.
void spinFor(std::chrono::microseconds span) {
  auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
  }
}

}  // namespace

TEST(VaultCrash, KilledWriterLeavesTheOldOrTheNewRecord) {
  const int kills = killCount();
  TempFolder folder(crashFolderBase());
  fs::path file = folder.path() / "device-v1.dat";
  writeBytes(file, sealedRecord(recordFor(0)));
  auto current = FakeStorage().load(file);
  ASSERT_TRUE(current) << current.error().text();

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> confirmations(0, 1);
  std::uniform_int_distribution<int> delay(0, 3000);
  int held = 0;
  int killedAfterReplace = 0;
  int leftBehind = 0;
  for (int round = 0; round < kills; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      writeForever(**current, fds[1]);
    }
    ::close(fds[1]);

    int confirmed = 0;
    for (int wanted = confirmations(random); confirmed < wanted; ++confirmed) {
      ASSERT_TRUE(readConfirmation(fds[0])) << "the writer stopped by itself";
    }
    spinFor(std::chrono::microseconds(delay(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer exit status " << status;
    while (readConfirmation(fds[0])) ++confirmed;
    ::close(fds[0]);
    leftBehind += static_cast<int>(temporaryFiles(folder.path()).size());

    // Every confirmed change is in the file; at most one more, whose confirmation the
    // kill cut off, may be too.
    current = FakeStorage().load(file);
    ASSERT_TRUE(current) << "round " << round << ": " << current.error().text();
    deviceData now = (*current)->snapshot();
    int value = counterOf(now);
    ASSERT_TRUE(value == held + confirmed || value == held + confirmed + 1)
        << "round " << round << ": file holds " << value << ", expected " << held + confirmed << " or one more";
    ASSERT_EQ(now, recordFor(value));
    if (value == held + confirmed + 1) ++killedAfterReplace;
    held = value;
    // The load removed what the killed update left; none of it may hold an older record.
    ASSERT_TRUE(temporaryFiles(folder.path()).empty()) << "round " << round;
  }
  std::cout << "[ VaultCrash ] " << kills << " kills in " << pathText(folder.path()) << ", " << held
            << " changes, " << killedAfterReplace << " kills between replace and confirmation, " << leftBehind
            << " temporary files left by kills and removed by the next load\n";
  RecordProperty("temporaryFilesLeftByKills", leftBehind);
  EXPECT_GT(held, 0);
}
