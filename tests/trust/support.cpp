/*
 * Gives the trust tests temporary folders, valid sample records and a storage whose calls can be
 * counted, failed or held. The seal, unseal and replace functions that load passes to the vault
 * share one State, so a test can throw a switch or read a counter while the vault is in use. To
 * hold a replace, a test calls holdReplaces, starts the work elsewhere, waits for replaceHeld and
 * then calls releaseReplaces.
 */
#include "support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "test_seal.h"
#include "trust/identity.h"
#include "trust/names.h"
#include "trust/replace_file.h"

namespace kolibrant::trusttest {

// A random name made with create_directory, which says false when the name is taken:
// mkdtemp is POSIX only, and these tests run on Windows too.
TempFolder::TempFolder(const fs::path& base) {
  // A taken name or a failed create leaves path_ empty and costs one of the 16 attempts.
  for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
    auto suffix = randomBytes(6);
    if (!suffix) break;
    fs::path candidate = base / ("kolibrant-trust-" + hexEncode(*suffix));
    std::error_code error;
    if (fs::create_directory(candidate, error)) path_ = candidate;
  }
  if (path_.empty()) ADD_FAILURE() << "no temporary folder in " << base.string();
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // With an error_code a failed removal does not throw, which in a destructor would end the run.
  fs::remove_all(path_, ignored);
}

SealFunction FakeStorage::seal() const {
  // Captures the shared state and not this, so the function stays usable after the FakeStorage is
  // gone. A call that is made to fail still counts.
  return [s = state](ByteView plain) -> Result<Bytes> {
    ++s->seals;
    if (s->failSeal) return fail("Verzegelen mislukt (test)");
    return testSeal(plain);
  };
}

SealFunction FakeStorage::unseal() const {
  return [s = state](ByteView sealed) {
    ++s->unseals;
    return testUnseal(sealed);
  };
}

ReplaceFunction FakeStorage::replace() const {
  return [s = state](const fs::path& source, const fs::path& target) -> Status {
    ++s->replaces;
    {
      std::unique_lock lock(s->holdMu);
      // Announced before the wait, because replaceHeld sleeps on the same condition variable.
      // Without a hold the wait returns at once, still under the lock, so nobody sees held go up.
      ++s->held;
      s->holdChanged.notify_all();
      s->holdChanged.wait(lock, [&] { return !s->holding; });
      --s->held;
    }
    // Read after the wait, so a test can set failReplace while the replace is held.
    if (s->failReplace) return fail("Vervangen mislukt (test)");
    return replaceFile(source, target);
  };
}

void FakeStorage::holdReplaces() const {
  std::lock_guard lock(state->holdMu);
  state->holding = true;
}

void FakeStorage::releaseReplaces() const {
  {
    // Changed under the mutex, or a replace that has just checked the flag could go to sleep and
    // miss the wake-up.
    std::lock_guard lock(state->holdMu);
    state->holding = false;
  }
  state->holdChanged.notify_all();
}

bool FakeStorage::replaceHeld(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state->holdMu);
  // held alone is not enough: after a release it stays above zero until the waiting replace wakes
  // up.
  return state->holdChanged.wait_for(lock, timeout, [&] { return state->held > 0 && state->holding; });
}

Result<std::shared_ptr<vault>> FakeStorage::load(const fs::path& file, std::string_view name) const {
  return loadVault(file, name, seal(), unseal(), replace());
}

const TestIdentity& testIdentity() {
  // One identity for the whole run, so two records from validRecord compare equal.
  static const TestIdentity identity = [] {
    auto issued = certificateFor(std::chrono::hours(24));
    EXPECT_TRUE(issued);
    auto key = encodePkcs8(*issued->certificate.key);
    EXPECT_TRUE(key);
    return TestIdentity{issued->certificate.der, *key};
  }();
  return identity;
}

deviceData validRecord() {
  deviceData data;
  data.Version = 1;
  data.Name = "Testpc";
  data.Cert = testIdentity().cert;
  data.Key = testIdentity().key;
  return data;
}

savedDevice savedNumber(int n) {
  savedDevice device;
  // Hashes, so that IDs hold letters (and a lowercase ID differs from the real one).
  Sha256 fingerprint = sha256(asBytes("saved " + std::to_string(n)));
  device.Fingerprint.assign(fingerprint.begin(), fingerprint.end());
  device.ID = deviceID(device.Fingerprint);
  device.Name = "Pc " + std::to_string(n);
  device.Address = "192.168.1." + std::to_string(1 + n % 250) + ":44993";
  Sha256 token = sha256(asBytes("token " + std::to_string(n)));
  // 24 of the 32 hash bytes give 32 characters, without padding.
  device.Token = urlBase64Encode(ByteView(token).first(24));
  return device;
}

trustedHelper helperNumber(int n) {
  trustedHelper helper;
  helper.Digest = tokenDigest("helper token " + std::to_string(n));
  // A load refuses a helper whose ID differs from its digest.
  helper.ID = helper.Digest;
  helper.Name = "Helper " + std::to_string(n);
  helper.Control = n % 2 == 0;
  return helper;
}

Bytes readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& file, ByteView bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << file;
}

Bytes sealedRecord(const deviceData& data) { return *testSeal(asBytes(encodeDeviceData(data))); }

std::vector<std::string> listFolder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

std::vector<std::string> temporaryFiles(const fs::path& folder) {
  std::vector<std::string> names = listFolder(folder);
  std::erase_if(names, [](const std::string& name) { return !name.starts_with(temporaryPrefix); });
  return names;
}

}  // namespace kolibrant::trusttest
