/*
 * Checks the storage functions against the running system: sealing and opening data, putting one
 * file in another's place, reading environment variables and finding the computer's name. The
 * functions that can fail return either a value or an error, and the tests pin the error's text,
 * because callers pass it on as it stands. File tests work in a TempFolder and environment tests
 * set their variables through ScopedVariable.
 */
#include <algorithm>
#include <cctype>
#include <iostream>

#include <gtest/gtest.h>

#include "environment.h"
#include "platform/storage_windows.h"
#include "trust/environment.h"
#include "trust/replace_file.h"
#include "trust/support.h"
#include "winapi/error_text.h"
#include "winapi/text.h"

namespace kolibrant {
namespace {

using trusttest::TempFolder;
using wintest::ScopedVariable;

// Repeatable test data: byte i is the low 8 bits of i * 7 + i / 251. The product alone would
// repeat every 256 bytes; the quotient shifts it by one every 251. For i = 251 that is 1757 + 1 =
// 1758, stored as 222.
Bytes pattern(std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return out;
}

TEST(DataProtection, SealsAndOpensAgain) {
  for (std::size_t size : {std::size_t{1}, std::size_t{300}, std::size_t{1} << 20}) {
    Bytes plain = pattern(size);
    auto sealed = protectData(plain);
    ASSERT_TRUE(sealed.has_value()) << size << ": " << sealed.error().text();
    EXPECT_GT(sealed->size(), plain.size());
    // A single plaintext byte can turn up in the sealed data by chance, a run of 16 practically
    // cannot. The guard also keeps begin() + 16 inside the buffer when the size is 1.
    if (size >= 16) {
      EXPECT_EQ(std::search(sealed->begin(), sealed->end(), plain.begin(), plain.begin() + 16), sealed->end())
          << "the sealed bytes hold the plaintext";
    }
    auto opened = unprotectData(*sealed);
    ASSERT_TRUE(opened.has_value()) << size << ": " << opened.error().text();
    EXPECT_EQ(*opened, plain);
  }
}

// Each kind of damage must come back as an error, never as wrong plaintext. The damaged copies are
// made from one good seal, so the change itself is what makes them fail.
TEST(DataProtection, DamagedOrForeignDataFailsWithTheSystemsMessage) {
  auto sealed = protectData(asBytes("{\"Version\":1}"));
  ASSERT_TRUE(sealed.has_value());
  // Bits of the encrypted data and of the signature at the end. (Wine does not check some
  // header fields, such as the master key's GUID, so a flip there would go unnoticed.)
  Bytes cipherFlipped = *sealed;
  cipherFlipped[cipherFlipped.size() - 40] ^= 0x01;
  Bytes signatureFlipped = *sealed;
  signatureFlipped.back() ^= 0x80;
  Bytes cut(sealed->begin(), sealed->begin() + static_cast<std::ptrdiff_t>(sealed->size() / 2));
  const std::pair<const char*, Bytes> cases[] = {{"encrypted data changed", cipherFlipped},
                                                 {"signature changed", signatureFlipped},
                                                 {"cut in half", cut},
                                                 {"never sealed", pattern(200)}};
  constexpr std::string_view prefix = "Windows gegevensbeveiliging: ";
  for (const auto& [what, bytes] : cases) {
    auto opened = unprotectData(bytes);
    ASSERT_FALSE(opened.has_value()) << what;
    std::string text = opened.error().text();
    ASSERT_TRUE(text.starts_with(prefix)) << what << ": " << text;
    // The system's wording depends on the error code and the language, so only its presence after
    // the fixed prefix is checked; the text itself is printed.
    EXPECT_GT(text.size(), prefix.size()) << what << ": no system message";
    std::cout << "[ info     ] " << what << ": " << text << "\n";
  }
}

TEST(DataProtection, EmptyInputIsRefusedBothWays) {
  for (auto direction : {CryptDirection::protect, CryptDirection::unprotect}) {
    // Calls the shared function directly, so both directions must give the same text, without the
    // system prefix.
    auto result = cryptData({}, direction);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), "Lege apparaatgegevens");
  }
}

// The input is exactly as long as the limit. Sealed data is longer than its plaintext, as the
// first test shows, so the output goes over.
TEST(DataProtection, AnOutputOverFourMebibytesIsRefused) {
  auto sealed = protectData(pattern(dataProtectionLimit));  // the seal adds its own bytes
  ASSERT_FALSE(sealed.has_value());
  EXPECT_EQ(sealed.error().text(), "Apparaatgegevens zijn te groot");
}

using trusttest::readBytes;
using trusttest::writeBytes;

TEST(ReplaceFile, TakesTheTargetsPlace) {
  TempFolder folder;
  auto source = folder.path() / L"nieuw \u00e9.tmp";
  auto target = folder.path() / "device-v1.dat";
  writeBytes(target, asBytes("old"));
  writeBytes(source, asBytes("new"));
  ASSERT_TRUE(replaceFile(source, target).has_value());
  EXPECT_EQ(readBytes(target), Bytes(asBytes("new").begin(), asBytes("new").end()));
  EXPECT_FALSE(std::filesystem::exists(source));

  writeBytes(source, asBytes("newer"));
  // With the target gone the same call must act as a plain move; a replacement that insists on an
  // existing target would fail here.
  std::filesystem::remove(target);
  ASSERT_TRUE(replaceFile(source, target).has_value()) << "no target yet";
  EXPECT_EQ(readBytes(target), Bytes(asBytes("newer").begin(), asBytes("newer").end()));
}

// The folder exists and only the file is absent, so the code is file-not-found and not
// path-not-found. The text must equal errorText's exactly, with nothing put before it.
TEST(ReplaceFile, AFailureIsTheSystemsMessageUnchanged) {
  TempFolder folder;
  auto missing = replaceFile(folder.path() / "absent.tmp", folder.path() / "device-v1.dat");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), win::errorText(ERROR_FILE_NOT_FOUND));
}

TEST(Environment, TellsUnsetFromEmpty) {
  {
    ScopedVariable v(L"KOLIBRANT_TEST_VALUE", L"C:\\Gegevens \u00e9");
    auto value = environmentPath("KOLIBRANT_TEST_VALUE");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->wstring(), L"C:\\Gegevens \u00e9");
  }
  {
    // Set but empty must give a path that is present and empty. GetEnvironmentVariableW returns 0
    // both here and for an unset variable; only the last error tells them apart.
    ScopedVariable v(L"KOLIBRANT_TEST_VALUE", L"");
    auto value = environmentPath("KOLIBRANT_TEST_VALUE");
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->empty());
  }
  ScopedVariable v(L"KOLIBRANT_TEST_VALUE", std::nullopt);
  EXPECT_FALSE(environmentPath("KOLIBRANT_TEST_VALUE").has_value());
  // 5000 characters are far beyond MAX_PATH (260), so a fixed buffer of that size would cut the
  // value or lose it.
  std::wstring longValue(5000, L'x');
  ScopedVariable big(L"KOLIBRANT_TEST_LONG", longValue);
  EXPECT_EQ(environmentPath("KOLIBRANT_TEST_LONG")->wstring(), longValue);
}

TEST(Environment, TheConfigurationFolderIsAppData) {
  {
    ScopedVariable appData(L"AppData", L"C:\\users\\anna\\AppData\\Roaming");
    auto folder = userConfigFolder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->wstring(), L"C:\\users\\anna\\AppData\\Roaming");
  }
  // Unset and empty count as the same here, unlike in environmentPath: an empty folder name would
  // otherwise turn into a relative path.
  for (const std::optional<std::wstring>& value : {std::optional<std::wstring>(), std::optional<std::wstring>(L"")}) {
    ScopedVariable appData(L"AppData", value);
    auto folder = userConfigFolder();
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().text(), "Geen map voor gebruikersinstellingen: %AppData% is niet gezet");
  }
}

TEST(HostName, IsTheComputersName) {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  // Goes in as the buffer's capacity with the NUL and comes out as the name's length without it,
  // which the string_view below relies on.
  DWORD size = std::size(name);
  ASSERT_TRUE(::GetComputerNameW(name, &size));
  // The NetBIOS name is the host name cut to 15 characters and in capitals.
  std::string host = computerHostName();
  ASSERT_FALSE(host.empty());
  // Brings the host name to the NetBIOS form before comparing: "werkplek-boven-links" would become
  // "WERKPLEK-BOVEN-".
  std::string upper = host.substr(0, 15);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(upper, win::fromWide(std::wstring_view(name, size)));
}

}  // namespace
}  // namespace kolibrant
