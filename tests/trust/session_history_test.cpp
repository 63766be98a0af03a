/*
 * Tests the session history inside the device record: the cap on its length, the cleaning of
 * helper names, its place in the JSON and what is kept of a damaged list. The record tests work on
 * values in memory through addToHistory, encodeDeviceData and decodeDeviceData. The last test goes
 * through a vault and a sealed file, to show that added entries survive a second load.
 */
#include <gtest/gtest.h>

#include "base/encoding.h"
#include "base/json.h"
#include "support.h"
#include "test_seal.h"
#include "trust/device_data.h"
#include "trust/session_history.h"

using namespace kolibrant;
using namespace kolibrant::trusttest;

namespace {

// Numbers give distinct entries 600 seconds apart. For n = 3 the session runs from 1765801800 to
// 1765802100, with Permanent false and Control true.
sessionRecord sessionNumber(int n) {
  return {1765800000 + n * 600, 1765800000 + n * 600 + 300, "Helper " + std::to_string(n), n % 2 == 0, n % 3 == 0,
          std::string(sessionEnd::stopped)};
}

deviceData withSessions(int count) {
  deviceData d = validRecord();
  for (int i = 0; i < count; ++i) addToHistory(d.History, sessionNumber(i));
  return d;
}

class SessionHistory : public ::testing::Test {
 protected:
  // Has to stand before file, whose initializer uses it: members are initialised in the order of
  // declaration.
  TempFolder folder;
  FakeStorage storage;
  fs::path file = folder.path() / "device-v1.dat";
};

}  // namespace

TEST(SessionHistoryRecord, KeepsTheLastHundredAndCleansTheHelper) {
  std::vector<sessionRecord> history;
  // With a limit of 100, the 130 entries push out numbers 0 to 29, so number 30 is the oldest
  // left.
  for (int i = 0; i < 130; ++i) addToHistory(history, sessionNumber(i));
  ASSERT_EQ(history.size(), historyLimit);
  EXPECT_EQ(history.front(), sessionNumber(30));
  EXPECT_EQ(history.back(), sessionNumber(129));

  sessionRecord odd = sessionNumber(0);
  odd.Helper = "  Jan\x01\tde " + std::string(80, 'x');
  addToHistory(history, odd);
  // The outer spaces and both control characters go, the inner space stays, and the name is cut at
  // 48 characters: 6 for "Jande " and 42 times x.
  EXPECT_EQ(history.back().Helper, "Jande " + std::string(42, 'x'));
  EXPECT_EQ(history.front(), sessionNumber(31));
}

TEST(SessionHistoryRecord, IsWrittenAfterTheRestAndOnlyWhenItHoldsAnEntry) {
  deviceData d;
  d.Version = 1;
  const std::string without = encodeDeviceData(d);
  // An empty history leaves the member out, while empty Helpers and Saved are written as null.
  EXPECT_EQ(without.find("History"), std::string::npos) << without;

  d.History.push_back({10, 20, "127.0.0.1", false, true, "left"});
  EXPECT_EQ(encodeDeviceData(d),
            R"({"Version":1,"Name":"","BindIP":"","Enabled":false,"Startup":false,"Cert":"","Key":"",)"
            R"("Helpers":null,"Saved":null,"History":[{"Started":10,"Ended":20,"Helper":"127.0.0.1",)"
            R"("Permanent":false,"Control":true,"End":"left"}]})");
  auto back = decodeDeviceData(encodeDeviceData(d));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, d);
}

// An older program reads the newer file by its own rules: unknown members are ignored and
// the version must be 1. So the newer file must be the older one's with one member more.
TEST(SessionHistoryRecord, ANewerFileIsTheOlderFileWithOneMoreMember) {
  const deviceData older = validRecord();
  deviceData newer = withSessions(3);
  auto parsed = parseWholeJson(encodeDeviceData(newer));
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(parsed->contains("History"));
  EXPECT_EQ((*parsed)["Version"], 1);
  parsed->erase("History");
  EXPECT_EQ(*parseWholeJson(encodeDeviceData(older)), *parsed);
}

TEST(SessionHistoryRecord, ALaterOrDamagedHistoryNeverFailsTheRead) {
  const std::string head = R"({"Version":1,"Name":"x","Saved":[],)";
  // A History that is no list reads as empty. In a list, entries are judged one by one: 7, null
  // and the entry with text for Started drop out, and the last one stays with 0 for its missing
  // Ended. An unknown End such as "moved" is kept as it is.
  const std::pair<const char*, std::vector<sessionRecord>> cases[] = {
      {R"("History":{"Entries":[]}})", {}},
      {R"("History":"none"})", {}},
      {R"("History":null})", {}},
      {R"("history":[{"started":1,"ENDED":2,"helper":"Jan","control":true,"end":"moved","Screen":2}]})",
       {{1, 2, "Jan", false, true, "moved"}}},
      {R"("History":[7,null,{"Started":"gisteren","Helper":"A"},{"Started":3,"Helper":"B","End":"left"}]})",
       {{3, 0, "B", false, false, "left"}}},
  };
  for (const auto& [tail, expected] : cases) {
    auto d = decodeDeviceData(head + tail);
    ASSERT_TRUE(d) << tail << ": " << d.error().text();
    EXPECT_EQ(d->History, expected) << tail;
    // Name and Saved have to come through whatever the history looks like.
    EXPECT_EQ(d->Name, "x") << tail;
    ASSERT_TRUE(d->Saved) << tail;
  }
  std::string many = head + R"("History":[)";
  // Started runs from 0 to 149. Reading applies the same limit and keeps the newest 100, so the
  // first one left is 50.
  for (int i = 0; i < 150; ++i) many += (i ? "," : "") + std::string(R"({"Started":)") + std::to_string(i) + "}";
  auto d = decodeDeviceData(many + "]}");
  ASSERT_TRUE(d) << d.error().text();
  ASSERT_EQ(d->History.size(), historyLimit);
  EXPECT_EQ(d->History.front().Started, 50);
}

TEST_F(SessionHistory, AFileWithoutHistoryLoadsAndKeepsWhatIsAddedAcrossALoad) {
  const auto& id = testIdentity();
  // As a program without the history wrote it.
  const std::string older = R"({"Version":1,"Name":"Oud","BindIP":"127.0.0.1","Enabled":true,"Startup":false,)"
                            R"("Cert":")" + base64Encode(id.cert) + R"(","Key":")" + base64Encode(id.key) +
                            R"(","Helpers":null,"Saved":null})";
  writeBytes(file, *testSeal(asBytes(older)));
  {
    // Lives in its own scope, so that this handle is gone before the second load, which has to
    // take the entries from the file.
    auto v = storage.load(file);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_TRUE((*v)->snapshot().History.empty());
    EXPECT_EQ((*v)->snapshot().Name, "Oud");
    // Each entry is an update of its own. The 102 entries are two more than fit, so numbers 0 and
    // 1 are gone after the reload.
    for (int i = 0; i < 102; ++i) {
      ASSERT_TRUE((*v)->update([&](deviceData& d) -> Status {
        addToHistory(d.History, sessionNumber(i));
        return {};
      }));
    }
  }
  auto again = storage.load(file);
  ASSERT_TRUE(again) << again.error().text();
  const deviceData d = (*again)->snapshot();
  ASSERT_EQ(d.History.size(), historyLimit);
  EXPECT_EQ(d.History.front(), sessionNumber(2));
  EXPECT_EQ(d.History.back(), sessionNumber(101));
  EXPECT_EQ(d.Name, "Oud");
  EXPECT_TRUE(d.Enabled);
  // The figure for the notes: a full history with a realistic name per helper.
  std::printf("device file with %zu sessions: %zu bytes sealed\n", d.History.size(), readBytes(file).size());
}
