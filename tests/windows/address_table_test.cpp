#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

#include "net/address.h"
#include "platform/address_table.h"

namespace kolibrant {
namespace {

// What the system's table gives, compared with the adapter list that the session code reads
// by another call: the same qualifying addresses, each once, and no others.
TEST(WindowsAddressTable, GivesTheAllowedInterfaceAddressesOnly) {
  std::vector<std::string> table = windowsIPv4Addresses();
  std::vector<std::string> expected;
  for (const RawAddress& raw : interfaceAddresses()) {
    if (raw.bytes.size() != 4) continue;
    IPv4 ip{{raw.bytes[0], raw.bytes[1], raw.bytes[2], raw.bytes[3]}};
    if (!ip.loopback() && allowedIP(ip) && std::find(expected.begin(), expected.end(), ip.text()) == expected.end()) {
      expected.push_back(ip.text());
    }
  }
  std::cout << "[ info     ] table: " << ::testing::PrintToString(table) << "\n";
  for (const auto& address : table) {
    EXPECT_TRUE(allowedIP(address)) << address;
    EXPECT_FALSE(address.starts_with("127.")) << address;
    EXPECT_EQ(std::count(table.begin(), table.end(), address), 1) << address;
  }
  // Run inside scripts/with-test-addresses, the interfaces carry known addresses and the
  // list, in the system's order by address, is known too.
  if (const char* known = std::getenv("KOLIBRANT_EXPECTED_ADDRESSES")) {
    std::vector<std::string> exact;
    for (std::string_view rest = known; !rest.empty();) {
      auto comma = rest.find(',');
      exact.emplace_back(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    EXPECT_EQ(table, exact);
  }
  std::sort(table.begin(), table.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(table, expected);
}

}  // namespace
}  // namespace kolibrant
