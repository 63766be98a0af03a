/*
 * Checks the key table in both directions: from a name to its virtual key and extended flag, and
 * from that pair, as a Windows key message carries it, back to the name. Names must be unique, and
 * so must each pair of key and flag.
 */
#include "session/keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace kolibrant;

// Enter and NumEnter share 0x0D, and Control and RightControl share 0x11; only the flag tells them
// apart.
TEST(Keys, NamesFindTheirVirtualKeyAndFlag) {
  struct Case {
    const char* name;
    std::uint16_t vk;
    bool extended;
  } cases[] = {
      {"Tab", 0x09, false},        {"Escape", 0x1B, false},     {"Enter", 0x0D, false},
      {"NumEnter", 0x0D, true},    {"Left", 0x25, true},        {"PageDown", 0x22, true},
      {"Delete", 0x2E, true},      {"F2", 0x71, false},         {"F12", 0x7B, false},
      {"Apps", 0x5D, true},        {"Control", 0x11, false},    {"RightControl", 0x11, true},
      {"RightShift", 0xA1, false}, {"RightAlt", 0x12, true},    {"Win", 0x5B, true},
      {"A", 0x41, false},          {"Z", 0x5A, false},          {"0", 0x30, false},
      {"Num9", 0x69, false},       {"Divide", 0x6F, true},      {"Equals", 0xBB, false},
      {"Oem102", 0xE2, false},     {"PrintScreen", 0x2C, true}, {"Backquote", 0xC0, false},
  };
  for (const auto& c : cases) {
    const KeyName* key = findKey(c.name);
    ASSERT_NE(key, nullptr) << c.name;
    EXPECT_EQ(key->vk, c.vk) << c.name;
    EXPECT_EQ(key->extended, c.extended) << c.name;
  }
  // Names match exactly: case counts, a trailing space is not trimmed, and short forms such as
  // Ctrl are unknown.
  for (const char* unknown : {"", "tab", "F13", "Ctrl", "a", "Num10", "Control "}) {
    EXPECT_EQ(findKey(unknown), nullptr) << unknown;
  }
}

TEST(Keys, EveryNameOnceAndEveryKeyFoundBackFromItsMessage) {
  std::set<std::string> names;
  for (const KeyName& key : allKeys()) {
    EXPECT_TRUE(names.insert(std::string(key.name)).second) << key.name;
    // If two entries had the same key and flag, one of them would come back under the other's name
    // here.
    const KeyName* back = keyOfVirtualKey(key.vk, key.extended);
    ASSERT_NE(back, nullptr) << key.name;
    EXPECT_EQ(back->name, key.name);
  }
  // Changes with every key added to or removed from the table.
  EXPECT_EQ(names.size(), 104u);
}

// The flag decides only where the table has a key twice. 0x25 occurs once, so it gives Left even
// without its flag, while 0x0D needs the flag to choose between Enter and NumEnter.
TEST(Keys, AMessageWithoutTheFlagOfAKeyTheTableHasOnceStillNamesIt) {
  struct Case {
    std::uint16_t vk;
    bool extended;
    const char* name;  // nullptr: no key
  } cases[] = {
      {0x25, false, "Left"},        // the numpad's arrow with NumLock off
      {0x2E, false, "Delete"},      // the numpad's Delete
      {0x0D, true, "NumEnter"},     {0x0D, false, "Enter"},
      {0x11, true, "RightControl"}, {0x11, false, "Control"},
      {0x41, true, "A"},            {0xFF, false, nullptr},
      {0x07, false, nullptr},
  };
  for (const auto& c : cases) {
    const KeyName* key = keyOfVirtualKey(c.vk, c.extended);
    if (c.name == nullptr) {
      EXPECT_EQ(key, nullptr) << c.vk;
    } else {
      ASSERT_NE(key, nullptr) << c.vk;
      EXPECT_EQ(key->name, c.name);
    }
  }
}
