/*
 * Opens the device vault as the program does at start and checks where its file lies, that it is
 * sealed on disk, and that a second opening reads back what the first one saved. The place comes
 * from the environment: KOLIBRANT_DATA_DIR if it names a folder, else a Kolibrant folder under
 * AppData. One helper runs the whole cycle for both places, and the last test covers files that
 * cannot be opened.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "environment.h"
#include "platform/storage_windows.h"
#include "trust/names.h"
#include "trust/storage.h"
#include "trust/support.h"

namespace kolibrant {
namespace {

using trusttest::TempFolder;
using wintest::ScopedVariable;

// Opens the vault where the environment points, writes a saved pc through it, and opens the
// file again as a second start would.
void opensWritesAndReopens(const std::filesystem::path& expectedFile) {
  auto first = openDeviceVault();
  ASSERT_TRUE(first.has_value()) << first.error().text();
  EXPECT_EQ((*first)->path(), expectedFile);
  // Opening alone creates the file, before anything has been saved; its name starts as the cleaned
  // host name.
  ASSERT_TRUE(std::filesystem::exists(expectedFile));
  EXPECT_EQ((*first)->snapshot().Name, cleanName(computerHostName()));

  // The file is sealed: no JSON in it, but JSON once this user opens it.
  Bytes file = trusttest::readBytes(expectedFile);
  ASSERT_FALSE(file.empty());
  // A JSON object starts with a brace, so the first byte is enough to tell plain from sealed.
  EXPECT_NE(file.front(), '{');
  auto plain = unprotectData(file);
  ASSERT_TRUE(plain.has_value()) << plain.error().text();
  EXPECT_EQ(plain->front(), '{');

  ASSERT_TRUE((*first)->saveDevice(trusttest::savedNumber(7)).has_value());
  auto identity = (*first)->identity();
  ASSERT_TRUE(identity.has_value());

  // The first vault is still alive, so its save must have reached the file without waiting for its
  // destruction.
  auto second = openDeviceVault();
  ASSERT_TRUE(second.has_value()) << second.error().text();
  deviceData reopened = (*second)->snapshot();
  EXPECT_EQ(reopened, (*first)->snapshot());
  ASSERT_TRUE(reopened.Saved.has_value());
  ASSERT_EQ(reopened.Saved->size(), 1u);
  EXPECT_EQ(reopened.Saved->front().ID, trusttest::savedNumber(7).ID);
}

TEST(DeviceVault, LivesInTheDataFolderThatTheEnvironmentNames) {
  TempFolder folder;
  ScopedVariable dataDir(L"KOLIBRANT_DATA_DIR", folder.path().wstring());
  opensWritesAndReopens(folder.path() / "device-v1.dat");
}

TEST(DeviceVault, LivesInAppDataWhenNoFolderIsNamed) {
  TempFolder roaming;
  ScopedVariable appData(L"AppData", roaming.path().wstring());
  for (const auto& dataDir : {std::optional<std::wstring>(), std::optional<std::wstring>(L"")}) {
    ScopedVariable unset(L"KOLIBRANT_DATA_DIR", dataDir);
    // Each round must start without a file; otherwise the second would find the first one's vault
    // and no longer show that opening creates it.
    std::filesystem::remove_all(roaming.path() / "Kolibrant");
    opensWritesAndReopens(roaming.path() / "Kolibrant" / "device-v1.dat");
  }
}

TEST(DeviceVault, AFileThatDoesNotUnsealIsRefusedAndKept) {
  TempFolder folder;
  ScopedVariable dataDir(L"KOLIBRANT_DATA_DIR", folder.path().wstring());
  const auto file = folder.path() / "device-v1.dat";
  const std::pair<std::string, std::string> cases[] = {
      {"", "Apparaatgegevens kunnen niet worden ontsleuteld: Lege apparaatgegevens"},
      {"{\"Version\":1}", "Apparaatgegevens kunnen niet worden ontsleuteld: Windows gegevensbeveiliging: "},
  };
  for (const auto& [content, message] : cases) {
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the vault is opened.
    std::ofstream(file, std::ios::binary) << content;
    auto opened = openDeviceVault();
    ASSERT_FALSE(opened.has_value());
    // Only the start is compared, as the second case goes on with the system's own message.
    EXPECT_TRUE(opened.error().text().starts_with(message)) << opened.error().text();
    // The bytes must be unchanged: a fresh vault written over an unreadable file would destroy the
    // device's stored data.
    Bytes kept = trusttest::readBytes(file);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), content);
  }
}

}  // namespace
}  // namespace kolibrant
