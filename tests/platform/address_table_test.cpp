#include "platform/address_table.h"

#include <array>
#include <deque>

#include <gtest/gtest.h>

namespace kolibrant {
namespace {

using Row = std::array<std::uint8_t, 4>;
using List = std::vector<std::string>;

// A table as the system lays it out: the row count, then 24-byte rows whose other fields
// are filled with noise that must not be read as addresses.
Bytes table(const std::vector<Row>& rows, std::uint32_t claimedCount, std::size_t slack = 0) {
  Bytes out = {static_cast<std::uint8_t>(claimedCount), static_cast<std::uint8_t>(claimedCount >> 8),
               static_cast<std::uint8_t>(claimedCount >> 16), static_cast<std::uint8_t>(claimedCount >> 24)};
  for (const Row& row : rows) {
    out.insert(out.end(), row.begin(), row.end());
    out.insert(out.end(), 20, std::uint8_t{10});
  }
  out.insert(out.end(), slack, std::uint8_t{192});
  return out;
}
Bytes table(const std::vector<Row>& rows) { return table(rows, static_cast<std::uint32_t>(rows.size())); }

TEST(ParseAddressTable, KeepsAllowedAddressesInTableOrderOnce) {
  Bytes t = table({{192, 168, 1, 10},
                   {127, 0, 0, 1},      // loopback
                   {8, 8, 8, 8},        // public
                   {10, 0, 0, 5},
                   {169, 254, 1, 1},    // link-local
                   {192, 168, 1, 10},   // a second interface with the same address
                   {100, 64, 0, 1},
                   {0, 0, 0, 0}});
  EXPECT_EQ(parseAddressTable(t), (List{"192.168.1.10", "10.0.0.5", "100.64.0.1"}));
}

TEST(ParseAddressTable, OnlyLoopbackAndPublicGiveNothing) {
  EXPECT_TRUE(parseAddressTable(table({{127, 0, 0, 1}, {203, 0, 113, 7}})).empty());
  EXPECT_TRUE(parseAddressTable(table({})).empty());
}

TEST(ParseAddressTable, ACountPastTheBufferGivesNothing) {
  const Row rows[] = {{10, 0, 0, 1}, {10, 0, 0, 2}};
  struct Case {
    std::uint32_t claimed;
    std::size_t slack;
    bool read;
  };
  const Case cases[] = {
      {2, 0, true},
      {3, 0, false},
      {3, 23, false},  // a partial third row is not a row
      {3, 24, true},   // the buffer really holds three rows (the third is noise: 192.192.192.192)
      {0xFFFFFFFF, 0, false},
      {0x0AAAAAAB, 0, false},  // times 24 wraps around 32 bits to a small number
  };
  for (const auto& c : cases) {
    Bytes t = table({rows[0], rows[1]}, c.claimed, c.slack);
    auto got = parseAddressTable(t);
    if (c.read) {
      EXPECT_EQ(got, (List{"10.0.0.1", "10.0.0.2"})) << c.claimed << " rows, slack " << c.slack;
    } else {
      EXPECT_TRUE(got.empty()) << c.claimed << " rows, slack " << c.slack;
    }
  }
  EXPECT_TRUE(parseAddressTable(Bytes{1, 0, 0}).empty());
  EXPECT_TRUE(parseAddressTable(Bytes{}).empty());
}

// A stand-in for GetIpAddrTable that answers from a script and records the sizes it was given.
struct ScriptedCall {
  struct Answer {
    std::uint32_t result;
    std::uint32_t size;  // the size it reports (with 122) or the table it fills (with 0)
    Bytes content;
  };
  std::deque<Answer> answers;
  std::vector<std::uint32_t> sizesGiven;

  AddressTableCall call() {
    return [this](std::uint8_t* buffer, std::uint32_t& size) -> std::uint32_t {
      sizesGiven.push_back(buffer == nullptr ? 0 : size);
      if (answers.empty()) return 87;
      Answer a = answers.front();
      answers.pop_front();
      if (a.result == 0) {
        std::copy(a.content.begin(), a.content.end(), buffer);
      } else {
        size = a.size;
      }
      return a.result;
    };
  }
};

TEST(ReadAddressTable, AsksForTheSizeThenReadsTheTable) {
  Bytes t = table({{192, 168, 0, 7}});
  auto size = static_cast<std::uint32_t>(t.size());
  ScriptedCall script{{{122, size, {}}, {0, size, t}}, {}};
  EXPECT_EQ(readAddressTable(script.call()), (List{"192.168.0.7"}));
  EXPECT_EQ(script.sizesGiven, (std::vector<std::uint32_t>{0, size}));
}

TEST(ReadAddressTable, FollowsAGrowingTableThreeTimesAtMost) {
  Bytes t = table({{10, 1, 2, 3}, {10, 1, 2, 4}});
  auto size = static_cast<std::uint32_t>(t.size());
  ScriptedCall grows{{{122, 28, {}}, {122, 40, {}}, {122, size, {}}, {0, size, t}}, {}};
  EXPECT_EQ(readAddressTable(grows.call()), (List{"10.1.2.3", "10.1.2.4"}));
  EXPECT_EQ(grows.sizesGiven, (std::vector<std::uint32_t>{0, 28, 40, size}));

  ScriptedCall keepsGrowing{{{122, 28, {}}, {122, 40, {}}, {122, 52, {}}, {122, 64, {}}, {0, 64, t}}, {}};
  EXPECT_TRUE(readAddressTable(keepsGrowing.call()).empty());
  EXPECT_EQ(keepsGrowing.sizesGiven.size(), 4u) << "one size query and three sized calls";
}

TEST(ReadAddressTable, AnyOtherAnswerOrSizeGivesNothing) {
  struct Case {
    const char* what;
    std::deque<ScriptedCall::Answer> answers;
    std::size_t calls;
  };
  Bytes t = table({{10, 0, 0, 1}});
  const Case cases[] = {
      {"first answer is not 122", {{0, 0, {}}}, 1},
      {"first answer is an error", {{5, 0, {}}}, 1},
      {"needed size below 4", {{122, 3, {}}}, 1},
      {"needed size above 4 MiB", {{122, addressTableLimit + 1, {}}}, 1},
      {"sized call fails", {{122, 28, {}}, {31, 0, {}}}, 2},
      {"growing past 4 MiB", {{122, 28, {}}, {122, addressTableLimit + 1, {}}}, 2},
  };
  for (const auto& c : cases) {
    ScriptedCall script{c.answers, {}};
    EXPECT_TRUE(readAddressTable(script.call()).empty()) << c.what;
    EXPECT_EQ(script.sizesGiven.size(), c.calls) << c.what;
  }
  // Exactly 4 MiB is still read.
  ScriptedCall limit{{{122, addressTableLimit, {}}, {0, addressTableLimit, t}}, {}};
  EXPECT_EQ(readAddressTable(limit.call()), (List{"10.0.0.1"}));
}

}  // namespace
}  // namespace kolibrant
