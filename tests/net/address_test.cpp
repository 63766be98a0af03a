/*
 * Checks which address texts are accepted, how an address with a port is parsed, and in what order
 * a pc's own addresses are listed. The first two tests feed text to the parsers; the last feeds
 * orderAddresses raw bytes, built by v4 and mapped.
 */
#include <gtest/gtest.h>

#include "net/address.h"

using namespace kolibrant;

TEST(Address, AllowedIPFollowsTheRangeEdges) {
  for (const char* ok : {"10.1.2.3", "172.31.255.255", "172.16.0.0", "192.168.0.1", "127.0.0.1", "100.64.0.1",
                         "100.127.255.254"}) {
    EXPECT_TRUE(allowedIP(ok)) << ok;
  }
  for (const char* bad : {"172.32.0.1", "172.15.255.255", "100.128.0.1", "100.63.255.255", "169.254.1.1", "8.8.8.8",
                          "0.0.0.0", "224.0.0.1", "::1", "fe80::1", "::ffff:192.168.0.1", "192.168.01.1",
                          "192.168.1", "192.168.1.1.1", "", "192.168.1.256"}) {
    EXPECT_FALSE(allowedIP(bad)) << bad;
  }
}

TEST(Address, AddressWithPortIsCanonicalised) {
  auto parsed = parseAddressPort("192.168.1.20:0044993");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->text(), "192.168.1.20:44993");
  for (const char* bad : {"192.168.1.20", "192.168.1.20:", "192.168.1.20:65536", "192.168.1.20:+5", "[::1]:5",
                          "192.168.1.20:5x", "192.168.1.020:5"}) {
    EXPECT_FALSE(parseAddressPort(bad)) << bad;
  }
  EXPECT_FALSE(parseAllowedAddressPort("192.168.1.5:0"));
  EXPECT_FALSE(parseAllowedAddressPort("8.8.8.8:44993"));
  EXPECT_TRUE(parseAllowedAddressPort("100.100.1.2:1"));
}

namespace {
RawAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return RawAddress{{a, b, c, d}}; }
RawAddress mapped(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return RawAddress{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, a, b, c, d}};
}
}  // namespace

TEST(Address, PreferredRouteComesFirstThenTextOrder) {
  std::vector<RawAddress> interfaces{v4(192, 168, 1, 9), v4(192, 168, 1, 10), v4(10, 0, 0, 5), v4(127, 0, 0, 1),
                                     mapped(10, 0, 0, 5), v4(8, 8, 8, 8), v4(169, 254, 3, 4),
                                     RawAddress{std::vector<std::uint8_t>(16, 0x20)}};
  EXPECT_EQ(orderAddresses(interfaces, v4(192, 168, 1, 10)),
            (std::vector<std::string>{"192.168.1.10", "10.0.0.5", "192.168.1.9"}));
  // A public route source (a pc straight on the internet) leaves the text order.
  EXPECT_EQ(orderAddresses(interfaces, v4(8, 8, 8, 8)),
            (std::vector<std::string>{"10.0.0.5", "192.168.1.10", "192.168.1.9"}));
  // A preferred address that no interface listed still goes in front.
  EXPECT_EQ(orderAddresses({v4(10, 0, 0, 5)}, mapped(100, 64, 0, 2)),
            (std::vector<std::string>{"100.64.0.2", "10.0.0.5"}));
  // Being preferred does not let loopback in, though allowedIP accepts it.
  EXPECT_TRUE(orderAddresses({v4(127, 0, 0, 1), v4(8, 8, 4, 4)}, v4(127, 0, 0, 1)).empty());
}
