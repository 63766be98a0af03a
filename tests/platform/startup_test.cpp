#include "platform/startup.h"

#include <gtest/gtest.h>

namespace kolibrant {
namespace {

// Two quotes, a space and "--autostart" add 14 bytes to the path.
constexpr std::size_t added = 14;

TEST(StartupCommand, QuotesThePathAndAddsTheFlag) {
  auto command = startupCommand("C:\\Program Files\\Kolibrant\\kolibrant.exe");
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(*command, "\"C:\\Program Files\\Kolibrant\\kolibrant.exe\" --autostart");
}

TEST(StartupCommand, TwoHundredFiftyBytesAndNoMore) {
  std::string fits(startupCommandLimit - added, 'a');
  auto command = startupCommand(fits);
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(command->size(), 250u);

  auto tooLong = startupCommand(fits + "a");
  ASSERT_FALSE(tooLong.has_value());
  EXPECT_EQ(tooLong.error().text(), "Zet Kolibrant in een map met een korter pad.");
}

TEST(StartupCommand, CountsUtf8BytesNotCharacters) {
  // 117 two-byte letters and "ab": 236 bytes of path, 250 in all, in 133 characters.
  std::string path = "ab";
  for (int i = 0; i < 117; ++i) path += "\xC3\xA9";
  EXPECT_TRUE(startupCommand(path).has_value());
  EXPECT_FALSE(startupCommand(path + "\xC3\xA9").has_value());
}

}  // namespace
}  // namespace kolibrant
