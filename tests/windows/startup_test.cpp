/*
 * Exercises the autostart entry in the current user's registry. The tests change it through the
 * platform functions and read the raw value back with the registry API, so type, quoting and
 * terminator are checked as stored. The fixture deletes the entry before and after each test;
 * since they share that single value, the tests must not run side by side.
 */
#include <windows.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/startup_windows.h"
#include "winapi/text.h"

namespace kolibrant {
namespace {

// The entry as Windows holds it: its type and its data with the terminating NUL.
struct Entry {
  DWORD type = 0;
  std::wstring data;
};

// Asks for the size in bytes first, then for the data. RRF_RT_ANY with RRF_NOEXPAND returns the
// value as stored, whatever its type. A missing value and a failed read both give nullopt.
std::optional<Entry> readEntry() {
  DWORD type = 0;
  DWORD bytes = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, runKeyPath, runValueName, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                     &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring data(bytes / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(HKEY_CURRENT_USER, runKeyPath, runValueName, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(),
                     &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The second call sets bytes to what it copied, which can be less than the size announced; the
  // surplus would spoil the exact comparisons.
  data.resize(bytes / sizeof(wchar_t));
  return Entry{type, data};
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(disableStartup().has_value()); }
  void TearDown() override { disableStartup(); }
};

TEST_F(Startup, WritesTheQuotedProgramWithTheFlag) {
  ASSERT_TRUE(configureStartup(true).has_value());
  wchar_t self[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  auto entry = readEntry();
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->type, static_cast<DWORD>(REG_SZ));
  // The quotes keep a path with spaces one argument. The NUL is added as a counted string because
  // readEntry keeps the terminator.
  EXPECT_EQ(entry->data, L"\"" + std::wstring(self, length) + L"\" --autostart" + std::wstring(1, L'\0'));
}

TEST_F(Startup, ASecondEnableReplacesTheValue) {
  ASSERT_TRUE(enableStartup("C:\\Oud\\kolibrant.exe").has_value());
  ASSERT_TRUE(enableStartup("C:\\Nieuw \xC3\xA9\\kolibrant.exe").has_value());
  auto entry = readEntry();
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->data, std::wstring(L"\"C:\\Nieuw \u00e9\\kolibrant.exe\" --autostart") + L'\0');
}

TEST_F(Startup, DisablingDeletesAndMayFindNothing) {
  ASSERT_TRUE(configureStartup(true).has_value());
  ASSERT_TRUE(configureStartup(false).has_value());
  EXPECT_FALSE(readEntry().has_value());
  EXPECT_TRUE(configureStartup(false).has_value()) << "nothing to delete is success";
}

TEST_F(Startup, ACommandOverTwoHundredFiftyBytesWritesNothing) {
  // 14 bytes of quotes, space and flag around the path.
  const std::string fits = "C:\\" + std::string(250 - 14 - 3, 'k');
  // The path is 3 + 233 = 236 bytes; with the 14 around it the command is exactly 250, the longest
  // accepted.
  ASSERT_TRUE(enableStartup(fits).has_value());
  auto entry = readEntry();
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->data.size(), 251u) << "250 characters and the NUL";

  auto refused = enableStartup(fits + "k");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "Zet Kolibrant in een map met een korter pad.");
  EXPECT_EQ(readEntry()->data, entry->data) << "the earlier value is left as it was";

  // The same refusal with no entry present: here a write would show as a new value, where above it
  // would show as a changed one.
  ASSERT_TRUE(disableStartup().has_value());
  EXPECT_FALSE(enableStartup(fits + "k").has_value());
  EXPECT_FALSE(readEntry().has_value()) << "nothing was written";
}

}  // namespace
}  // namespace kolibrant
