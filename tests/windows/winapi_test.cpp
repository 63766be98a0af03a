/*
 * Checks the small Win32 helpers for text, error messages and screen size. Text is compared with
 * fixed pairs, error messages with what the system itself returns, and the screen size with a
 * desktop of 1920 x 1080, which the test run has to provide.
 */
#include <gtest/gtest.h>

#include "winapi/dimensions.h"
#include "winapi/error_text.h"
#include "winapi/text.h"

namespace kolibrant {
namespace {

TEST(Pstr, IsUtf16WithoutNuls) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the embedded NULs, which a plain literal would end at. The four-byte
  // sequence becomes a surrogate pair, and the invalid byte 0xFF becomes U+FFFD.
  const std::pair<std::string_view, std::wstring> cases[] = {
      {"Kolibrant", L"Kolibrant"},
      {"a\0b\0"sv, L"ab"},
      {"caf\xC3\xA9", L"caf\u00e9"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      {"\xFF", L"\uFFFD"},
      {"", L""},
  };
  for (const auto& [utf8, wide] : cases) {
    std::wstring got = win::pstr(utf8);
    EXPECT_EQ(got, wide);
    EXPECT_EQ(got.c_str()[got.size()], L'\0');
  }
  EXPECT_EQ(win::pstr(std::filesystem::path(L"C:\\a\u00e9")), L"C:\\a\u00e9");
  EXPECT_EQ(win::fromWide(L"caf\u00e9 \xD83D\xDE00"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
}

TEST(ErrorText, IsTheSystemsOwnMessageWithoutLineBreak) {
  std::string text = win::errorText(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
  wchar_t raw[256];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  ERROR_FILE_NOT_FOUND, 0, raw, 256, nullptr);
  ASSERT_GT(length, 0u);
  // The raw message still has its line break, so the helper's text must be its beginning and not
  // equal to it.
  EXPECT_TRUE(win::fromWide(std::wstring_view(raw, length)).starts_with(text));
  EXPECT_EQ(win::error(ERROR_ACCESS_DENIED).text(), win::errorText(ERROR_ACCESS_DENIED));
}

TEST(ErrorText, ACodeWithoutMessageIsShownAsItsNumber) {
  EXPECT_EQ(win::errorText(0x2FFFFFFF), "Windows-fout 0x2FFFFFFF");
}

TEST(Dimensions, AreThePrimaryScreensSize) {
  ScreenSize size = dimensions();
  EXPECT_EQ(size.width, 1920);
  EXPECT_EQ(size.height, 1080);
}

}  // namespace
}  // namespace kolibrant
