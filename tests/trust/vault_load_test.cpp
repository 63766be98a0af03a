/*
 * Loads vaults from real files in a temporary folder, with FakeStorage in place of the platform's
 * sealing. The tests cover the first start, which makes folders, an identity and a sealed file;
 * the refusal of files that cannot be used; and the removal of leftover temporary files. Refused
 * records are mostly built by changing a valid one and sealing it again, after which the message
 * is compared. Counters, file bytes and folder listings then show whether a load has touched the
 * disk.
 */
#include <sys/stat.h>

#include <openssl/x509.h>

#include <functional>

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "support.h"
#include "test_seal.h"
#include "trust/identity.h"
#include "trust/names.h"

using namespace kolibrant;
using namespace kolibrant::trusttest;

namespace {

std::string plainOf(const fs::path& file) {
  auto plain = testUnseal(readBytes(file));
  EXPECT_TRUE(plain);
  // A file that does not unseal is reported above and gives an empty string, so the caller can go
  // on comparing.
  return plain ? std::string(plain->begin(), plain->end()) : std::string();
}

Bytes sealedText(std::string_view text) { return *testSeal(asBytes(text)); }

// Days and seconds between the certificate's notBefore and notAfter.
std::pair<int, int> validityOf(const Bytes& der) {
  // d2i_X509 moves the pointer it is given past the bytes it has read, so it gets a variable of
  // its own.
  const unsigned char* p = der.data();
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
  // Stays at -1 when the certificate cannot be parsed, which no expected validity matches.
  int days = -1, seconds = -1;
  if (cert) ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(cert.get()), X509_get0_notAfter(cert.get()));
  return {days, seconds};
}

// Fills the list with valid entries 0 to count - 1 and only then calls change, so a case can break
// one field of one entry and leave the rest of the record valid.
deviceData withSaved(std::function<void(std::vector<savedDevice>&)> change, int count = 3) {
  deviceData d = validRecord();
  d.Saved.emplace();
  for (int i = 0; i < count; ++i) d.Saved->push_back(savedNumber(i));
  change(*d.Saved);
  return d;
}

deviceData withHelpers(std::function<void(std::vector<trustedHelper>&)> change, int count = 3) {
  deviceData d = validRecord();
  d.Helpers.emplace();
  for (int i = 0; i < count; ++i) d.Helpers->push_back(helperNumber(i));
  change(*d.Helpers);
  return d;
}

class VaultLoad : public ::testing::Test {
 protected:
  TempFolder folder;
  FakeStorage storage;
  fs::path file = folder.path() / "device-v1.dat";
};

}  // namespace

TEST_F(VaultLoad, FirstStartMakesIdentityFolderAndFile) {
  // Neither a nor b exists, so the load has to make two levels of folders.
  fs::path nested = folder.path() / "a" / "b" / "device-v1.dat";
  // The name is cleaned before it is stored: the outer spaces and the tab go, which leaves AnnaPC.
  auto v = storage.load(nested, " Anna\tPC ");
  ASSERT_TRUE(v) << v.error().text();

  // The temporary file of the write must be gone as well.
  EXPECT_EQ(listFolder(nested.parent_path()), std::vector<std::string>{"device-v1.dat"});
#ifndef _WIN32
  // Owner-only where there are modes; on Windows the folders inherit the profile's access list.
  for (const fs::path& made : {folder.path() / "a", folder.path() / "a" / "b"}) {
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
#endif
  deviceData d = (*v)->snapshot();
  EXPECT_EQ(d.Version, 1);
  EXPECT_EQ(d.Name, "AnnaPC");
  EXPECT_EQ(d.BindIP, "");
  EXPECT_FALSE(d.Enabled);
  EXPECT_FALSE(d.Startup);
  EXPECT_FALSE(d.Helpers.has_value());
  EXPECT_FALSE(d.Saved.has_value());
  EXPECT_EQ(validityOf(d.Cert), std::make_pair(3650, 60));  // notBefore lies one minute back
  EXPECT_TRUE(parsePkcs8(d.Key));
  // The file holds the encoded snapshot byte for byte, so what was stored is what the vault works
  // with.
  EXPECT_EQ(plainOf(nested), encodeDeviceData(d));
  EXPECT_NE(plainOf(nested).find(R"("Helpers":null,"Saved":null})"), std::string::npos);

  auto first = (*v)->identity();
  ASSERT_TRUE(first) << first.error().text();
  Bytes before = readBytes(nested);
  // Noted after the first start has sealed its file, so the comparison below shows only what the
  // second load adds.
  int seals = storage.state->seals;

  // The name counts only when a new record is made. Here the file exists, so the stored AnnaPC
  // stays and the snapshot equals the first one.
  auto again = storage.load(nested, "Other name");
  ASSERT_TRUE(again) << again.error().text();
  auto second = (*again)->identity();
  ASSERT_TRUE(second);
  EXPECT_EQ(deviceID(second->fingerprint), deviceID(first->fingerprint));
  EXPECT_EQ((*again)->snapshot(), d);
  EXPECT_EQ(storage.state->seals, seals);  // an existing file is only read
  EXPECT_EQ(readBytes(nested), before);
}

TEST_F(VaultLoad, FirstStartThatCannotWriteFailsAndLeavesNothing) {
  const fs::path blocked = folder.path() / "blocked";
  writeBytes(blocked, Bytes{'x'});
  struct Case {
    const char* what;
    fs::path file;
    // Sets the switch that makes this case fail; the first case needs none, because the path
    // itself is the obstacle.
    std::function<void(FakeStorage&)> arm;
    std::string message;
  } cases[] = {
#ifdef _WIN32
      // Windows reports a path through a file as not found, so a first start is tried and
      // stops at the folder it cannot make.
      {"folder is a file", blocked / "device-v1.dat", [](FakeStorage&) {},
       "Map " + blocked.string() + " kan niet worden gemaakt: File exists"},
#else
      // Not a missing file but a failed read, so no first start is tried.
      {"folder is a file", blocked / "device-v1.dat", [](FakeStorage&) {},
       "Lezen van " + (blocked / "device-v1.dat").string() + " mislukt: Not a directory"},
#endif
      {"seal fails", file, [](FakeStorage& s) { s.state->failSeal = true; }, "Verzegelen mislukt (test)"},
      {"replace fails", file, [](FakeStorage& s) { s.state->failReplace = true; }, "Vervangen mislukt (test)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // New for each case, so a switch set by one does not carry over to the next.
    FakeStorage failing;
    c.arm(failing);
    auto v = failing.load(c.file);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text(), c.message);
    // Neither a device file nor a temporary one may stay behind, or the next start would find a
    // half-made profile.
    EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"blocked"});
    EXPECT_EQ(readBytes(blocked), Bytes{'x'});
  }
}

TEST_F(VaultLoad, HostNameWithNothingToShowGivesTheDefaultName) {
  // The second name holds only white space and control characters, so cleaning leaves nothing of
  // it.
  for (const char* name : {"", " \t\x01\x7F \r\n"}) {
    // A folder per name: in a shared one the second load would find the first file and ignore its
    // name argument.
    TempFolder own;
    auto v = storage.load(own.path() / "device-v1.dat", name);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ((*v)->snapshot().Name, "Kolibrant-pc");
  }
}

TEST_F(VaultLoad, FileOfExactlyTheBoundIsUnsealedOneByteMoreIsNot) {
  std::string plain = encodeDeviceData(validRecord());
  // JSON allows white space after the record; it pads the file to the exact size.
  plain.resize(deviceDataLimit - testSealPrefix.size(), ' ');
  // The test seal keeps the length and adds its prefix of 4 bytes, so 4194300 bytes of text make a
  // file of 4194304.
  writeBytes(file, sealedText(plain));
  ASSERT_EQ(fs::file_size(file), 4194304u);
  auto v = storage.load(file);
  ASSERT_TRUE(v) << v.error().text();
  // Serves as the base for the refusal below, where the count has to stay at 1.
  EXPECT_EQ(storage.state->unseals, 1);
  EXPECT_EQ((*v)->snapshot(), validRecord());

  plain += ' ';
  writeBytes(file, sealedText(plain));
  ASSERT_EQ(fs::file_size(file), 4194305u);
  auto refused = storage.load(file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Apparaatgegevens zijn te groot.");
  EXPECT_EQ(storage.state->unseals, 1);  // not opened
}

// The cases follow the order of the checks: unsealing, JSON and version, key, certificate against
// key, counts, saved pcs, helpers. Where a case breaks two things, the expected message tells
// which check comes first.
TEST_F(VaultLoad, ChecksRunInOrderAndAFailedLoadLeavesTheFileAlone) {
  deviceData wrongKey = validRecord();
  // A second identity. Its certificate next to the key of the test identity gives a pair that
  // parses but does not match.
  auto other = certificateFor(std::chrono::hours(1));
  ASSERT_TRUE(other);
  wrongKey.Cert = other->certificate.der;
  // 33 helpers is one too many, so this record fails on two points and has to be refused for its
  // certificate.
  deviceData wrongKeyAndTooMany = withHelpers([](auto&) {}, 33);
  wrongKeyAndTooMany.Cert = other->certificate.der;
  deviceData version2 = validRecord();
  version2.Version = 2;
  deviceData noKey = validRecord();
  noKey.Key.clear();
  // One byte more than the 24 of a valid token, in the right alphabet, so only the length is
  // wrong.
  std::string tooLongToken = urlBase64Encode(Bytes(25, 1));
  // 24 bytes need no = at the end, so the length is right and the alphabet is what differs: each
  // three bytes 0xFB become +/v7, where the URL-safe form has -_v7.
  std::string paddedToken = base64Encode(Bytes(24, 0xFB));

  const std::string damaged = "Apparaatgegevens zijn beschadigd; bestaande toegang is niet geopend.";
  const std::string unsealFailed = "Apparaatgegevens kunnen niet worden ontsleuteld: Testverzegeling: onbekend formaat";
  struct Case {
    const char* what;
    Bytes file;
    std::string message;
    // Set where the message goes on with a detail that is not pinned here; only its beginning is
    // compared then.
    bool prefixOnly = false;
  } cases[] = {
      {"foreign bytes", Bytes{'a', 'b', 'c'}, unsealFailed},
      {"empty file", Bytes{}, unsealFailed},
      {"not JSON", sealedText("Kolibrant"), damaged},
      {"JSON but no record", sealedText("[1,2]"), damaged},
      {"version 2", sealedRecord(version2), damaged},
      {"no version", sealedText(R"({"Name":"x"})"), damaged},
      {"wrong type", sealedText(R"({"Version":1,"Enabled":"ja"})"), damaged},
      {"bytes after the record", sealedText(encodeDeviceData(validRecord()) + "x"), damaged},
      {"a second record", sealedText(encodeDeviceData(validRecord()) + "{}"), damaged},
      {"a NUL byte after the record", sealedText(encodeDeviceData(validRecord()) + std::string(" \0", 2)), damaged},
      {"no key", sealedRecord(noKey), "Apparaatsleutel kan niet worden gelezen", true},
      {"key of another certificate", sealedRecord(wrongKey), "Certificaat en sleutel verschillen."},
      {"identity before counts", sealedRecord(wrongKeyAndTooMany), "Certificaat en sleutel verschillen."},
      {"33 helpers", sealedRecord(withHelpers([](auto&) {}, 33)), "Te veel apparaatgegevens."},
      {"101 saved", sealedRecord(withSaved([](auto&) {}, 101)), "Te veel apparaatgegevens."},
      {"counts before entries", sealedRecord(withSaved([](auto& s) { s[0].Address = "8.8.8.8:1"; }, 101)),
       "Te veel apparaatgegevens."},
      {"fingerprint of 31 bytes", sealedRecord(withSaved([](auto& s) { s[1].Fingerprint.pop_back(); })),
       "Ongeldige opgeslagen identiteit."},
      {"fingerprint checked before the rest",
       sealedRecord(withSaved([](auto& s) {
         // This entry also gets a public address, which has a message of its own, so the answer
         // shows which field is looked at first.
         s[1].Fingerprint.clear();
         s[1].Address = "8.8.8.8:1";
       })),
       "Ongeldige opgeslagen identiteit."},
      {"ID in lowercase",
       sealedRecord(withSaved([](auto& s) { s[1].ID = "KL-" + hexEncode(ByteView(s[1].Fingerprint).first(12)); })),
       "Opgeslagen apparaat-ID klopt niet."},
      {"ID of another fingerprint", sealedRecord(withSaved([](auto& s) { s[1].ID = s[2].ID; })),
       "Opgeslagen apparaat-ID klopt niet."},
      {"token of 25 bytes", sealedRecord(withSaved([&](auto& s) { s[2].Token = tooLongToken; })),
       "Ongeldige opgeslagen sleutel."},
      {"token in padded base64", sealedRecord(withSaved([&](auto& s) { s[2].Token = paddedToken; })),
       "Ongeldige opgeslagen sleutel."},
      {"public address", sealedRecord(withSaved([](auto& s) { s[0].Address = "8.8.8.8:44993"; })),
       "Ongeldig opgeslagen netwerkadres."},
      {"port 0", sealedRecord(withSaved([](auto& s) { s[0].Address = "192.168.1.5:0"; })),
       "Ongeldig opgeslagen netwerkadres."},
      {"no port", sealedRecord(withSaved([](auto& s) { s[0].Address = "192.168.1.5"; })),
       "Ongeldig opgeslagen netwerkadres."},
      {"saved pcs before helpers",
       [] {
         // The fault sits in the last of three saved entries, so the whole saved list has to be
         // checked before the first helper.
         deviceData d = withSaved([](auto& s) { s[2].Address = "192.168.1.5:0"; });
         d.Helpers = std::vector<trustedHelper>{helperNumber(0)};
         // Flips the lowest bit of the last character, after which the ID no longer equals the
         // digest.
         d.Helpers->front().ID.back() ^= 1;
         return sealedRecord(d);
       }(),
       "Ongeldig opgeslagen netwerkadres."},
      {"helper ID one character off", sealedRecord(withHelpers([](auto& h) { h[2].ID.back() ^= 1; })),
       "Ongeldige opgeslagen helper."},
      {"helper digest of 31 bytes",
       sealedRecord(withHelpers([](auto& h) {
         // Two hex characters stand for one byte, so 62 characters are 31 bytes. The ID is set to
         // the same text, so that the length is the only thing left to refuse.
         h[0].Digest.resize(62);
         h[0].ID = h[0].Digest;
       })),
       "Ongeldige opgeslagen helper."},
      {"helper digest not hex",
       sealedRecord(withHelpers([](auto& h) {
         // The length stays right and the ID follows again, so the refusal has to come from the g,
         // which is no hex digit.
         h[0].Digest[5] = 'g';
         h[0].ID = h[0].Digest;
       })),
       "Ongeldige opgeslagen helper."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(file, c.file);
    // Taken after the write above. Equal bytes alone would not show that a load had written the
    // same content again.
    auto time = fs::last_write_time(file);
    // Starts with all counters at zero, so the checks below speak for this one load.
    FakeStorage fresh;
    auto v = fresh.load(file);
    ASSERT_FALSE(v);
    if (c.prefixOnly) {
      EXPECT_TRUE(v.error().text().starts_with(c.message)) << v.error().text();
    } else {
      EXPECT_EQ(v.error().text(), c.message);
    }
    // A refused file must not be taken for a first start: a new identity written over it would
    // destroy the stored one.
    EXPECT_EQ(fresh.state->seals, 0);
    EXPECT_EQ(fresh.state->replaces, 0);
    EXPECT_EQ(readBytes(file), c.file);
    EXPECT_EQ(fs::last_write_time(file), time);
    EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"device-v1.dat"});
  }
}

TEST_F(VaultLoad, FullListsAndLooseSpellingLoad) {
  // 100 saved pcs and 32 helpers are the largest lists that load; the test above refuses 101 and
  // 33.
  deviceData full = withSaved([](auto&) {}, 100);
  full.Helpers.emplace();
  for (int i = 0; i < 32; ++i) full.Helpers->push_back(helperNumber(i));
  writeBytes(file, sealedRecord(full));
  auto v = storage.load(file);
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ((*v)->snapshot(), full);

  const auto& id = testIdentity();
  trustedHelper helper = helperNumber(7);
  // Spells the members in mixed case, adds unknown ones to the record and to the helper, and
  // leaves out several others, among them the helper's name.
  std::string loose = R"({"version":1,"name":"Los","CERT":")" + base64Encode(id.cert) + R"(","key":")" +
                      base64Encode(id.key) + R"(","comment":"ignored","helpers":[{"id":")" + helper.ID +
                      R"(","DIGEST":")" + helper.Digest + R"(","control":true,"Extra":[1,2]}],"saved":[]})";
  writeBytes(file, sealedText(loose));
  auto looseVault = storage.load(file);
  ASSERT_TRUE(looseVault) << looseVault.error().text();
  deviceData d = (*looseVault)->snapshot();
  EXPECT_EQ(d.Name, "Los");
  ASSERT_TRUE(d.Helpers);
  // The missing name reads as an empty string and does not make the helper invalid.
  EXPECT_EQ(d.Helpers->front(), (trustedHelper{helper.ID, "", helper.Digest, true}));
  // An empty list in the file stays a list without entries, while null reads as no list at all.
  ASSERT_TRUE(d.Saved);
  EXPECT_TRUE(d.Saved->empty());
}

TEST_F(VaultLoad, OtherReadErrorIsGivenAsIsAndNothingIsMade) {
  fs::create_directory(file);  // a folder where the file should be
  // Only a missing file may lead to a first start. This path exists but cannot be read as a file,
  // so the load has to stop with the read error.
  auto v = storage.load(file);
  ASSERT_FALSE(v);
  EXPECT_TRUE(v.error().text().starts_with("Lezen van " + file.string() + " mislukt: ")) << v.error().text();
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(storage.state->seals, 0);
  EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"device-v1.dat"});
}

TEST_F(VaultLoad, LeftoverTemporaryFilesOfInterruptedUpdatesAreRemoved) {
  writeBytes(file, sealedRecord(validRecord()));
  // The leftovers hold a valid sealed record, so their content gives no ground for removal; the
  // name and being a file decide.
  Bytes older = sealedRecord(withHelpers([](auto&) {}, 1));
  // The names to be removed have the prefix .device- and exactly 16 lower-case hex digits.
  const std::vector<std::string> stale = {".device-0123456789abcdef", ".device-fedcba9876543210"};
  // Names this program never makes are not its to remove.
  // (Upper-case hex that is no case variant of a stale name: Windows folders ignore case.)
  const std::vector<std::string> foreign = {".device-ABCDEF0123456789", ".device-0123", ".device-0123456789abcdef0",
                                            "device-0123456789abcdef", "notes.txt"};
  for (const auto& name : stale) writeBytes(folder.path() / name, older);
  for (const auto& name : foreign) writeBytes(folder.path() / name, older);
  fs::create_directory(folder.path() / ".device-00000000000000ff");  // not a file

  auto v = storage.load(file);
  ASSERT_TRUE(v) << v.error().text();
  // temporaryFiles looks only at the prefix, so it lists the look-alikes that have to stay, the
  // folder among them. The two names without the prefix do not show up here.
  EXPECT_TRUE(temporaryFiles(folder.path()) ==
              std::vector<std::string>({".device-00000000000000ff", ".device-0123", ".device-0123456789abcdef0",
                                        ".device-ABCDEF0123456789"}))
      << ::testing::PrintToString(temporaryFiles(folder.path()));
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(folder.path() / name)) << name;

  // Also on a first start, and when the load then fails.
  for (const auto& name : stale) writeBytes(folder.path() / name, older);
  // Without the device file the next load is a first start, which has to clear the folder too.
  fs::remove(file);
  ASSERT_TRUE(storage.load(file));
  // Put back once more, because the load above has removed them.
  for (const auto& name : stale) writeBytes(folder.path() / name, older);
  // One byte without the seal's prefix makes the unseal fail, so the removal may not depend on a
  // load that succeeds.
  writeBytes(file, Bytes{'x'});
  ASSERT_FALSE(storage.load(file));
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(folder.path() / name)) << name;
}
