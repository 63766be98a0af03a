#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolibrant {

struct IPv4 {
  std::array<std::uint8_t, 4> octets{};
  [[nodiscard]] std::string text() const;
  [[nodiscard]] bool loopback() const { return octets[0] == 127; }
  friend bool operator==(const IPv4&, const IPv4&) = default;
};

struct AddressPort {
  IPv4 ip;
  std::uint16_t port = 0;
  // Dotted decimal, a colon and the port without leading zeros.
  [[nodiscard]] std::string text() const;
};

// Four decimal numbers 0..255 joined by dots, none with a leading zero.
std::optional<IPv4> parseIPv4(std::string_view text);
// "a.b.c.d:port"; leading zeros in the port are accepted. IPv6 forms are refused.
std::optional<AddressPort> parseAddressPort(std::string_view text);

// The one rule for every address that enters the system: IPv4 and private, loopback or
// in 100.64.0.0/10.
bool allowedIP(const IPv4& ip);
bool allowedIP(std::string_view text);

// An address and port that pass `allowedIP`, with a port other than 0.
std::optional<AddressPort> parseAllowedAddressPort(std::string_view text);

// The qualifying local addresses, the preferred one first.
std::vector<std::string> addresses();

// What `addresses` is made of, apart so that the ordering rule can be tested: raw
// interface addresses (16-byte values may be IPv4-mapped) and the source address the
// system would use towards the outside.
struct RawAddress {
  std::vector<std::uint8_t> bytes;  // 4 or 16
};
std::vector<std::string> orderAddresses(const std::vector<RawAddress>& interfaceAddresses,
                                        const std::optional<RawAddress>& routeSource);

// Interface addresses as the platform lists them; empty when it cannot.
std::vector<RawAddress> interfaceAddresses();
// The local address of a UDP socket connected towards a documentation address; connecting
// a UDP socket only picks a route and sends nothing.
std::optional<RawAddress> routeSourceAddress();

}  // namespace kolibrant
