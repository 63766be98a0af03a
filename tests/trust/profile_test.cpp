/*
 * Checks how the profile path follows from environment variables, that opening the device vault
 * makes its file at that path, and that replaceFile overwrites a target. The tests change the real
 * environment of the process, so they go through a guard that restores it at the end of its scope.
 */
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support.h"
#include "trust/replace_file.h"
#include "trust/storage.h"
#include "test_seal.h"

using namespace kolibrant;
using namespace kolibrant::trusttest;

namespace {

// Sets or unsets variables for one test and puts the old values back afterwards.
class Environment {
 public:
  ~Environment() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first set of a name saves the old value; a second one would save the test's own
    // value and restore that.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      // Copied at once, because the setenv below may invalidate the pointer. nullopt records an
      // absent variable, which the destructor then unsets instead of leaving it empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

TEST(TrustProfile, PathFollowsTheEnvironment) {
  struct Case {
    // nullopt unsets a variable and "" sets it to nothing; the path has to skip both and try the
    // next source.
    std::optional<std::string> dataDir, xdg, home;
    std::string expected;  // empty: an error
  } cases[] = {
      {"/srv/kolibrant", "/x", "/h", "/srv/kolibrant/device-v1.dat"},
      {"", "/x", "/h", "/x/Kolibrant/device-v1.dat"},
      {std::nullopt, "/x", "/h", "/x/Kolibrant/device-v1.dat"},
      {std::nullopt, "", "/h", "/h/.config/Kolibrant/device-v1.dat"},
      {std::nullopt, std::nullopt, "/h", "/h/.config/Kolibrant/device-v1.dat"},
      {std::nullopt, std::nullopt, std::nullopt, ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    // Made inside the loop, so the changes of one case are undone before the next begins.
    Environment env;
    env.set("KOLIBRANT_DATA_DIR", c.dataDir);
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    auto path = profilePath();
    if (c.expected.empty()) {
      ASSERT_FALSE(path) << *path;
      EXPECT_EQ(path.error().text(), "Geen map voor gebruikersinstellingen: $XDG_CONFIG_HOME en $HOME zijn niet gezet");
    } else {
      ASSERT_TRUE(path) << path.error().text();
      EXPECT_EQ(*path, c.expected);
    }
  }
}

TEST(TrustProfile, OpenDeviceVaultMakesTheFileWhereThePathSays) {
  TempFolder folder;
  fs::path dataDir = folder.path() / "profiel";
  Environment env;
  env.set("KOLIBRANT_DATA_DIR", dataDir.string());
  // The folder does not exist yet, so the open has to make it. The empty name leads to the default
  // one expected below.
  auto v = openDeviceVault(testSeal, testUnseal, replaceFile, "");
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ((*v)->path(), dataDir / "device-v1.dat");
  EXPECT_EQ((*v)->snapshot().Name, "Kolibrant-pc");
  EXPECT_TRUE(fs::is_regular_file(dataDir / "device-v1.dat"));
}

TEST(TrustReplace, ReplacesAnExistingTargetAndReportsAMissingSource) {
  TempFolder folder;
  fs::path source = folder.path() / "new", target = folder.path() / "old";
  writeBytes(source, Bytes{1});
  writeBytes(target, Bytes{2});
  ASSERT_TRUE(replaceFile(source, target));
  EXPECT_EQ(readBytes(target), Bytes{1});
  // The source has moved away, which is what makes the second call fail.
  EXPECT_FALSE(fs::exists(source));

  Status missing = replaceFile(source, target);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "Vervangen van " + target.string() + " mislukt: No such file or directory");
  EXPECT_EQ(readBytes(target), Bytes{1});
}
