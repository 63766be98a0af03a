#include "platform/instance.h"

#include <gtest/gtest.h>

namespace kolibrant {
namespace {

TEST(InstanceMutexName, TwelveDigestBytesOfThePathExactlyAsGiven) {
  // Digests computed independently (Python's hashlib) from the UTF-8 bytes of each path.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Users\\anna\\AppData\\Roaming\\Kolibrant\\device-v1.dat", "1a9b53dfeebf5c1b6af7c982"},
      // Another letter case is another file name as far as the mark goes.
      {"C:\\Users\\Anna\\AppData\\Roaming\\Kolibrant\\device-v1.dat", "f26efc7c5ae75716ebaad5eb"},
      {"D:\\Gegevens\\\xC3\xA9\\device-v1.dat", "02b8b7d66ffd9989e00667a9"},
  };
  for (const auto& [path, digits] : cases) {
    EXPECT_EQ(instanceMutexName(path), "Local\\Kolibrant04-" + digits) << path;
  }
}

}  // namespace
}  // namespace kolibrant
