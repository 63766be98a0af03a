/*
 * Exercises a vault's changes from start to finish: a callback edits the record, the result is
 * sealed and replaces the file, and only then does memory follow. The fixture seals a starting
 * record straight into a temporary folder and loads it through a fake storage, whose counters and
 * failure switches the tests share with the vault. After each change a test compares the snapshot
 * with what is read back from disk. Failed changes must leave memory, file bytes and folder
 * listing as they were, so the bytes are taken before the call.
 */
#include <thread>

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "support.h"
#include "test_seal.h"
#include "trust/names.h"

using namespace kolibrant;
using namespace kolibrant::trusttest;

namespace {

class VaultUpdate : public ::testing::Test {
 protected:
  // A vault over a file that holds `start`; the file lies in a subfolder so that the
  // folder itself can be taken away.
  void open(const deviceData& start = validRecord()) {
    fs::create_directories(file.parent_path());
    writeBytes(file, sealedRecord(start));
    auto loaded = storage.load(file);
    ASSERT_TRUE(loaded) << loaded.error().text();
    v = *loaded;
  }

  // What a fresh load of the file gives.
  deviceData onDisk() {
    // Reads through another storage object, so the answer comes from the file and not from the
    // vault in v. ASSERT_TRUE works only in functions returning void, so a failed load is recorded
    // here and an empty record is returned.
    auto loaded = FakeStorage().load(file);
    EXPECT_TRUE(loaded) << loaded.error().text();
    return loaded ? (*loaded)->snapshot() : deviceData{};
  }

  // Failed unsealing gives an empty string, which then fails the caller's comparison or search.
  std::string plainOnDisk() {
    auto plain = testUnseal(readBytes(file));
    return plain ? std::string(plain->begin(), plain->end()) : std::string();
  }

  // Memory, file and folder are exactly as they were before a failed call.
  void expectUnchanged(const deviceData& memory, const Bytes& fileBytes) {
    EXPECT_EQ(v->snapshot(), memory);
    EXPECT_EQ(readBytes(file), fileBytes);
    // The exact listing also catches a temporary file left beside the record.
    EXPECT_EQ(listFolder(file.parent_path()), std::vector<std::string>{"device-v1.dat"});
  }

  // Must stay declared above file, whose initializer calls folder.path(); members are initialized
  // in declaration order.
  TempFolder folder;
  FakeStorage storage;
  fs::path file = folder.path() / "data" / "device-v1.dat";
  std::shared_ptr<vault> v;
};

// Entry i sits at index i. The list exists even for a count of 0, unlike in validRecord(), where
// Saved is null.
deviceData withSaved(int count) {
  deviceData d = validRecord();
  d.Saved.emplace();
  for (int i = 0; i < count; ++i) d.Saved->push_back(savedNumber(i));
  return d;
}

}  // namespace

TEST_F(VaultUpdate, ChangeIsWrittenThenAdopted) {
  open();
  Status result = v->update([](deviceData& d) -> Status {
    d.BindIP = "127.0.0.2";
    d.Enabled = true;
    return {};
  });
  ASSERT_TRUE(result) << result.error().text();
  deviceData expected = validRecord();
  expected.BindIP = "127.0.0.2";
  expected.Enabled = true;
  EXPECT_EQ(v->snapshot(), expected);
  EXPECT_EQ(plainOnDisk(), encodeDeviceData(expected));
  // open() writes its file without the storage, so the one replace counted is the update's.
  EXPECT_EQ(storage.state->replaces, 1);
  EXPECT_EQ(listFolder(file.parent_path()), std::vector<std::string>{"device-v1.dat"});
}

TEST_F(VaultUpdate, ChangingNothingStillRewritesTheFile) {
  open();
  ASSERT_TRUE(v->update([](deviceData&) -> Status { return {}; }));
  EXPECT_EQ(storage.state->seals, 1);
  EXPECT_EQ(storage.state->replaces, 1);
  EXPECT_EQ(onDisk(), validRecord());
}

TEST_F(VaultUpdate, MutationErrorIsGivenAndNothingHappens) {
  open();
  Bytes before = readBytes(file);
  Status result = v->update([](deviceData& d) -> Status {
    // The name is changed before the error is returned, so a callback working on the live record
    // would show up in the snapshot.
    d.Name = "half done";
    return fail("Te veel helpers");
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Te veel helpers");
  EXPECT_EQ(storage.state->seals, 0);
  expectUnchanged(validRecord(), before);
}

TEST_F(VaultUpdate, SnapshotIsACopy) {
  open(withSaved(2));
  deviceData copy = v->snapshot();
  // Changes an element, the list's length and the certificate, so sharing at any of these depths
  // would show.
  copy.Saved->front().Token = "changed";
  copy.Saved->pop_back();
  copy.Cert.clear();
  EXPECT_EQ(v->snapshot(), withSaved(2));
}

TEST_F(VaultUpdate, FailuresOnTheWayToTheDiskChangeNothing) {
  const fs::path data = file.parent_path();
  const fs::path moved = folder.path() / "data-moved";
  const Bytes blocker{'x', 'y'};
  struct Fault {
    const char* what;
    std::function<void(FakeStorage&)> arm;
    std::function<void(FakeStorage&)> disarm;
    std::string message;
  } faults[] = {
      {"seal fails", [](FakeStorage& s) { s.state->failSeal = true; },
       [](FakeStorage& s) { s.state->failSeal = false; }, "Verzegelen mislukt (test)"},
      {"replace fails", [](FakeStorage& s) { s.state->failReplace = true; },
       [](FakeStorage& s) { s.state->failReplace = false; }, "Vervangen mislukt (test)"},
      // A file where the folder should be stops every write, root or not.
      {"folder unusable",
       [&](FakeStorage&) {
         // With the real folder moved aside, its name is taken by a two-byte file, and creating
         // the folder fails with "File exists".
         fs::rename(data, moved);
         writeBytes(data, blocker);
       },
       [&](FakeStorage&) {
         // The failed update must not have overwritten the blocker. It is removed first because
         // its name has to be free for the folder to move back.
         EXPECT_EQ(readBytes(data), blocker);
         fs::remove(data);
         fs::rename(moved, data);
       },
       "Map " + data.string() + " kan niet worden gemaakt: File exists"},
  };
  open();
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    // Taken anew for each fault, since every successful retry adds a "+": the third round starts
    // with two of them.
    deviceData memory = v->snapshot();
    Bytes before = readBytes(file);
    fault.arm(storage);
    Status result = v->update([](deviceData& d) -> Status {
      d.Name += "+";
      return {};
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), fault.message);
    EXPECT_EQ(v->snapshot(), memory);
    EXPECT_TRUE(temporaryFiles(folder.path()).empty());
    if (fs::exists(moved)) {
      EXPECT_TRUE(temporaryFiles(moved).empty());
    }
    // Has to come before expectUnchanged, which reads the file at its usual path; during the
    // folder fault it lies under moved.
    fault.disarm(storage);
    expectUnchanged(memory, before);

    // The vault stays usable: the same change succeeds once the fault is gone.
    ASSERT_TRUE(v->update([](deviceData& d) -> Status {
      d.Name += "+";
      return {};
    }));
    EXPECT_EQ(onDisk().Name, memory.Name + "+");
  }
}

TEST_F(VaultUpdate, SaveDeviceAppendsWithACleanName) {
  open();
  savedDevice device = savedNumber(5);
  // The tab is dropped, not turned into a space, and the space before \x01 goes too, so the ends
  // are trimmed after control characters are removed: "Kantoor1" remains.
  device.Name = "  Kantoor\t1 \x01";
  ASSERT_TRUE(v->saveDevice(device));
  device.Name = "Kantoor1";
  deviceData d = v->snapshot();
  ASSERT_TRUE(d.Saved);
  EXPECT_EQ(*d.Saved, std::vector<savedDevice>{device});
  EXPECT_EQ(onDisk(), d);
}

TEST_F(VaultUpdate, SaveDeviceRefusesWrongIdentityOrAddress) {
  open(withSaved(1));
  const std::string identity = "Apparaatidentiteit klopt niet.";
  const std::string address = "Ongeldig netwerkadres.";
  // The identity cases make the fingerprint a byte too short or too long, or give an ID that does
  // not belong to it. The address cases are a public address, port 0, no port, IPv6, and 65536,
  // one past the highest port.
  std::pair<std::function<void(savedDevice&)>, std::string> cases[] = {
      {[](savedDevice& s) { s.Fingerprint.pop_back(); }, identity},
      {[](savedDevice& s) { s.Fingerprint.push_back(0); }, identity},
      {[](savedDevice& s) { s.ID = "KL-" + hexEncode(ByteView(s.Fingerprint).first(12)); }, identity},
      {[](savedDevice& s) { s.ID = savedNumber(9).ID; }, identity},
      {[](savedDevice& s) {
         // Both parts are wrong here, and the identity message wins: identity is checked before
         // the address.
         s.ID = "x";
         s.Address = "8.8.8.8:1";
       },
       identity},
      {[](savedDevice& s) { s.Address = "8.8.8.8:44993"; }, address},
      {[](savedDevice& s) { s.Address = "192.168.1.5:0"; }, address},
      {[](savedDevice& s) { s.Address = "192.168.1.5"; }, address},
      {[](savedDevice& s) { s.Address = "[::1]:44993"; }, address},
      {[](savedDevice& s) { s.Address = "192.168.1.5:65536"; }, address},
  };
  Bytes before = readBytes(file);
  for (const auto& [change, message] : cases) {
    // Starts as a valid entry not yet in the list, so only the change made to it can cause the
    // refusal.
    savedDevice device = savedNumber(3);
    change(device);
    Status result = v->saveDevice(device);
    ASSERT_FALSE(result) << device.ID << " " << device.Address;
    EXPECT_EQ(result.error().text(), message);
    expectUnchanged(withSaved(1), before);
  }
  EXPECT_EQ(storage.state->seals, 0);
}

TEST_F(VaultUpdate, SaveDeviceOverwritesInPlaceEvenWhenFullAndRefusesTheHundredAndFirst) {
  open(withSaved(100));
  // Number 50 is already in the list, so the count stays 100; number 100 below has a new ID and
  // would make it 101.
  savedDevice renewed = savedNumber(50);
  renewed.Name = "Nieuw";
  renewed.Address = "10.1.2.3:44993";
  renewed.Token = urlBase64Encode(Bytes(24, 0xEE));
  ASSERT_TRUE(v->saveDevice(renewed));
  deviceData expected = withSaved(100);
  (*expected.Saved)[50] = renewed;
  EXPECT_EQ(v->snapshot(), expected);
  EXPECT_EQ(onDisk(), expected);

  Bytes before = readBytes(file);
  Status result = v->saveDevice(savedNumber(100));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Maximaal 100 opgeslagen apparaten.");
  expectUnchanged(expected, before);
}

TEST_F(VaultUpdate, SaveAndForgetTouchOnlyTheFirstOfTwinEntries) {
  // By entry number the list starts as 0, 1, 2, 1. Saving renews the first 1, forgetting 0 leaves
  // renewed, 2, 1, and forgetting 1 removes the renewed entry, leaving 2, 1.
  deviceData start = withSaved(3);
  start.Saved->push_back((*start.Saved)[1]);  // the load does not refuse a repeated ID
  open(start);
  savedDevice renewed = savedNumber(1);
  renewed.Token = urlBase64Encode(Bytes(24, 0x11));
  ASSERT_TRUE(v->saveDevice(renewed));
  ASSERT_TRUE(v->forgetDevice(savedNumber(0).ID));
  deviceData d = v->snapshot();
  EXPECT_EQ(*d.Saved, (std::vector<savedDevice>{renewed, savedNumber(2), savedNumber(1)}));
  ASSERT_TRUE(v->forgetDevice(savedNumber(1).ID));
  EXPECT_EQ(*v->snapshot().Saved, (std::vector<savedDevice>{savedNumber(2), savedNumber(1)}));
}

TEST_F(VaultUpdate, ForgetDeviceKeepsOrderAndEmptiesToAnEmptyList) {
  open(withSaved(3));
  ASSERT_TRUE(v->forgetDevice(savedNumber(1).ID));
  EXPECT_EQ(*v->snapshot().Saved, (std::vector<savedDevice>{savedNumber(0), savedNumber(2)}));
  ASSERT_TRUE(v->forgetDevice(savedNumber(0).ID));
  ASSERT_TRUE(v->forgetDevice(savedNumber(2).ID));
  deviceData d = v->snapshot();
  // A list emptied by forgetting stays present and is written as [], not null.
  ASSERT_TRUE(d.Saved.has_value());
  EXPECT_TRUE(d.Saved->empty());
  EXPECT_NE(plainOnDisk().find(R"("Saved":[]})"), std::string::npos);
  EXPECT_EQ(onDisk(), d);
}

TEST_F(VaultUpdate, ForgettingAnUnknownIDIsNoErrorAndRewritesTheFile) {
  open();
  ASSERT_TRUE(v->forgetDevice("KL-000000000000000000000000"));
  EXPECT_EQ(storage.state->replaces, 1);
  EXPECT_FALSE(v->snapshot().Saved.has_value());  // never filled stays null
  EXPECT_NE(plainOnDisk().find(R"("Saved":null})"), std::string::npos);

  open(withSaved(2));
  ASSERT_TRUE(v->forgetDevice(deviceID(Bytes(32, 0x77))));
  // The second open() keeps the same storage, so the counter goes on from 1.
  EXPECT_EQ(storage.state->replaces, 2);
  EXPECT_EQ(v->snapshot(), withSaved(2));
}

TEST_F(VaultUpdate, ConcurrentChangesNeverInterleave) {
  open();
  constexpr int threads = 4, rounds = 8;
  std::vector<std::jthread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([this] {
      for (int i = 0; i < rounds; ++i) {
        // Read, then write back one more: a lost update would show in the final count.
        Status result = v->update([](deviceData& d) -> Status {
          // BindIP serves as a counter, with empty counting as 0: "7" becomes "8". Neither update
          // nor the load refuses such text.
          d.BindIP = std::to_string(d.BindIP.empty() ? 1 : std::stoi(d.BindIP) + 1);
          return {};
        });
        EXPECT_TRUE(result);
        deviceData seen = v->snapshot();
        EXPECT_EQ(seen.Cert, validRecord().Cert);
      }
    });
  }
  // Destroying a jthread joins it, so all 4 * 8 = 32 updates are finished before the count is
  // read.
  workers.clear();
  EXPECT_EQ(v->snapshot().BindIP, std::to_string(threads * rounds));
  EXPECT_EQ(onDisk(), v->snapshot());
  EXPECT_TRUE(temporaryFiles(file.parent_path()).empty());
}
