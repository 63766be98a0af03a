#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "trust/vault.h"

namespace kolibrant::trusttest {

namespace fs = std::filesystem;

// A fresh folder under `base` (the system's temporary folder unless said otherwise),
// removed with everything in it.
class TempFolder {
 public:
  explicit TempFolder(const fs::path& base = fs::temp_directory_path());
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The seams of the vault as a test drives them: the test seal, the real replace, counters
// of every call and switches that make one of them fail.
struct FakeStorage {
  struct State {
    std::atomic<int> seals{0};
    std::atomic<int> unseals{0};
    std::atomic<int> replaces{0};
    std::atomic<bool> failSeal{false};
    std::atomic<bool> failReplace{false};
    // While `holding`, every replace waits: a slow disk that the test lets go of.
    std::mutex holdMu;
    std::condition_variable holdChanged;
    bool holding = false;  // guarded by holdMu
    int held = 0;          // guarded by holdMu: replaces waiting now
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  [[nodiscard]] SealFunction seal() const;
  [[nodiscard]] SealFunction unseal() const;
  [[nodiscard]] ReplaceFunction replace() const;
  Result<std::shared_ptr<vault>> load(const fs::path& file, std::string_view name = "Testpc") const;
  // Replaces wait from `holdReplaces` until `releaseReplaces`.
  void holdReplaces() const;
  void releaseReplaces() const;
  // Waits until a replace is being held.
  [[nodiscard]] bool replaceHeld(std::chrono::milliseconds timeout) const;
};

// A certificate and key made once per run; records in tests carry them.
struct TestIdentity {
  Bytes cert;
  Bytes key;
};
const TestIdentity& testIdentity();

// A record that passes every load check, with no lists.
deviceData validRecord();
// Valid entries, distinct for distinct numbers.
savedDevice savedNumber(int n);
trustedHelper helperNumber(int n);

Bytes readBytes(const fs::path& file);
void writeBytes(const fs::path& file, ByteView bytes);
// The record as the test seal would store it.
Bytes sealedRecord(const deviceData& data);
// The names of the entries in a folder, sorted.
std::vector<std::string> listFolder(const fs::path& folder);
// The names in a folder that start like the vault's temporary files.
std::vector<std::string> temporaryFiles(const fs::path& folder);

}  // namespace kolibrant::trusttest
