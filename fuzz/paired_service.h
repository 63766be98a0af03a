#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "net/credentials.h"
#include "trust/names.h"
#include "trust/pairing.h"
#include "trust/permanent_host.h"
#include "trust/replace_file.h"
#include "trust/vault.h"

// The permanent-access service with one helper paired, for the targets that fuzz its
// requests.
namespace kolibrant::fuzz {

struct PairedService {
  std::shared_ptr<permanentHost> service;
  std::shared_ptr<vault> deviceVault;
  std::string token;    // the paired helper's access token
  std::string pairKey;  // the key of the pairing code that is open now
};

namespace detail {

// The device file lives in a folder of the run's own, removed when the run ends; in
// memory where the system offers it, so that the flushes of each write cost nothing and
// a pairing is answered as fast as any other request.
struct RunFolder {
  RunFolder() {
    char inMemory[] = "/dev/shm/kolibrant-fuzz-XXXXXX";
    char onDisk[] = "/tmp/kolibrant-fuzz-XXXXXX";
    const char* made = mkdtemp(inMemory);
    if (!made) made = mkdtemp(onDisk);
    if (!made) broken();
    path = made;
  }
  ~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

inline Result<Bytes> unsealed(ByteView bytes) { return Bytes(bytes.begin(), bytes.end()); }

inline trustedHelper pairedHelper(const std::string& token) {
  std::string digest = tokenDigest(token);
  return trustedHelper{.ID = digest, .Name = "Helper", .Digest = digest, .Control = true};
}

}  // namespace detail

// The service of the run on 127.0.0.1, in the same state before every input: the one
// paired helper and no other, no session running, and a fresh pairing code. A service
// that closed itself is replaced. Admits every pairing and captures a tiny grey screen.
inline PairedService& pairedService(const PermanentTimings& timings) {
  static detail::RunFolder folder;
  static PairedService paired;
  if (!paired.service || paired.service->closed()) {
    auto loaded = loadVault(folder.path / "device", "Fuzzpc", detail::unsealed, detail::unsealed, replaceFile);
    if (!loaded) broken();
    paired.deviceVault = *loaded;
    auto token = secret();
    if (!token) broken();
    paired.token = *token;
    auto enabled = paired.deviceVault->update([&](deviceData& data) -> Status {
      data.Enabled = true;
      data.Helpers = std::vector{detail::pairedHelper(paired.token)};
      return {};
    });
    if (!enabled) broken();
    auto made = newPermanent(
        paired.deviceVault, "127.0.0.1", 0, [](const Context&, const std::string&) { return true; },
        []() -> Result<Image> { return Image::blank(16, 8); }, [](const event&) -> Status { return {}; },
        [] { return true; }, timings);
    if (!made) broken();
    paired.service = *made;
  }
  paired.service->stopSession();
  bool extraHelpers = false;
  paired.deviceVault->read([&](const deviceData& data) { extraHelpers = data.Helpers && data.Helpers->size() != 1; });
  if (extraHelpers) {
    auto trimmed = paired.deviceVault->update([&](deviceData& data) -> Status {
      data.Helpers = std::vector{detail::pairedHelper(paired.token)};
      return {};
    });
    if (!trimmed) broken();
  }
  auto code = paired.service->newPair(true);
  if (!code) broken();
  paired.pairKey = parsePair(*code)->Secret;
  return paired;
}

}  // namespace kolibrant::fuzz
