/*
 * Checks how oneInstance tells whether another mark for the same data folder is alive. markFor
 * points the environment at a folder for the length of one call; the mark it returns lives as long
 * as the test's variable, and that lifetime decides what a later call finds.
 */
#include <cwctype>

#include <gtest/gtest.h>

#include "environment.h"
#include "platform/instance_windows.h"
#include "trust/support.h"

namespace kolibrant {
namespace {

using trusttest::TempFolder;
using wintest::ScopedVariable;

Result<InstanceMark> markFor(const std::filesystem::path& folder) {
  // The old value is back as soon as the mark is made, so each call chooses its folder
  // independently.
  ScopedVariable dataDir(L"KOLIBRANT_DATA_DIR", folder.wstring());
  return oneInstance();
}

TEST(OneInstance, ASecondMarkForTheSameFileFindsTheFirst) {
  TempFolder folder;
  auto first = markFor(folder.path());
  ASSERT_TRUE(first.has_value()) << first.error().text();
  EXPECT_TRUE(first->mutex);
  EXPECT_FALSE(first->anotherRunning);

  auto second = markFor(folder.path());
  ASSERT_TRUE(second.has_value()) << second.error().text();
  EXPECT_TRUE(second->anotherRunning);

  TempFolder other;
  auto elsewhere = markFor(other.path());
  ASSERT_TRUE(elsewhere.has_value());
  EXPECT_FALSE(elsewhere->anotherRunning);
}

TEST(OneInstance, TheMarkGoesWithItsLastHandle) {
  TempFolder folder;
  {
    // The mark ends with this block; were it still alive, the next call would report another
    // instance.
    auto first = markFor(folder.path());
    ASSERT_TRUE(first.has_value());
    ASSERT_FALSE(first->anotherRunning);
  }
  auto again = markFor(folder.path());
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->anotherRunning);
}

TEST(OneInstance, AnotherSpellingOfTheFolderIsAnotherInstance) {
  TempFolder folder;
  auto first = markFor(folder.path());
  ASSERT_TRUE(first.has_value());
  std::wstring upper = folder.path().wstring();
  for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  // A path without lower-case letters would compare the folder with itself and prove nothing.
  ASSERT_NE(upper, folder.path().wstring());
  auto second = markFor(upper);
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->anotherRunning);
}

TEST(OneInstance, WithoutADataFolderTheErrorIsGiven) {
  ScopedVariable dataDir(L"KOLIBRANT_DATA_DIR", std::nullopt);
  // Both variables are removed, since the error is expected only when neither gives a folder.
  ScopedVariable appData(L"AppData", std::nullopt);
  auto mark = oneInstance();
  ASSERT_FALSE(mark.has_value());
  EXPECT_EQ(mark.error().text(), "Geen map voor gebruikersinstellingen: %AppData% is niet gezet");
}

}  // namespace
}  // namespace kolibrant
