/*
 * Parses and prints IPv4 addresses, with or without a port, and decides which ones are accepted.
 * Text is turned into octets by parseIPv4, also for the part before a port, and allowedIP then
 * judges those octets. orderAddresses applies the same rule to raw interface bytes before it sorts
 * them.
 */
#include "net/address.h"

#include <algorithm>
#include <charconv>

namespace kolibrant {
namespace {

std::optional<IPv4> fromRaw(const RawAddress& raw) {
  const auto& b = raw.bytes;
  if (b.size() == 4) return IPv4{{b[0], b[1], b[2], b[3]}};
  if (b.size() == 16 && std::all_of(b.begin(), b.begin() + 10, [](auto x) { return x == 0; }) && b[10] == 0xFF &&
      b[11] == 0xFF) {
    return IPv4{{b[12], b[13], b[14], b[15]}};
  }
  return std::nullopt;
}

}  // namespace

std::string IPv4::text() const {
  return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2]) + "." +
         std::to_string(octets[3]);
}

std::string AddressPort::text() const { return ip.text() + ":" + std::to_string(port); }

std::optional<IPv4> parseIPv4(std::string_view text) {
  IPv4 ip;
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    // Up to four digits are taken, so that "1234" is seen as too long; the three that may remain
    // cannot overflow the conversion.
    std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 4) ++pos;
    std::size_t digits = pos - start;
    if (digits == 0 || digits > 3 || (digits > 1 && text[start] == '0')) return std::nullopt;
    unsigned value = 0;
    std::from_chars(text.data() + start, text.data() + pos, value);
    if (value > 255) return std::nullopt;
    ip.octets[i] = static_cast<std::uint8_t>(value);
  }
  if (pos != text.size()) return std::nullopt;
  return ip;
}

std::optional<AddressPort> parseAddressPort(std::string_view text) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto ip = parseIPv4(text.substr(0, colon));
  if (!ip) return std::nullopt;
  auto port = text.substr(colon + 1);
  if (port.empty() || port.size() > 16) return std::nullopt;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so the next multiplication starts from at most 65535 and cannot
    // wrap.
    if (value > 65535) return std::nullopt;
  }
  return AddressPort{*ip, static_cast<std::uint16_t>(value)};
}

bool allowedIP(const IPv4& ip) {
  auto [a, b, c, d] = ip.octets;
  (void)c, (void)d;
  // The masks keep the top bits of the second octet: 172.31 passes because 31 & 0xF0 is 16, 172.32
  // does not; 100.127 passes because 127 & 0xC0 is 64, 100.128 does not.
  return a == 10 || (a == 172 && (b & 0xF0) == 16) || (a == 192 && b == 168) || a == 127 ||
         (a == 100 && (b & 0xC0) == 64);
}

bool allowedIP(std::string_view text) {
  auto ip = parseIPv4(text);
  return ip && allowedIP(*ip);
}

std::optional<AddressPort> parseAllowedAddressPort(std::string_view text) {
  auto parsed = parseAddressPort(text);
  if (!parsed || !allowedIP(parsed->ip) || parsed->port == 0) return std::nullopt;
  return parsed;
}

std::vector<std::string> orderAddresses(const std::vector<RawAddress>& interfaceAddresses,
                                        const std::optional<RawAddress>& routeSource) {
  std::vector<std::string> list;
  for (const auto& raw : interfaceAddresses) {
    auto ip = fromRaw(raw);
    // allowedIP accepts 127.x.x.x, so loopback needs its own test here.
    if (!ip || ip->loopback() || !allowedIP(*ip)) continue;
    auto text = ip->text();
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
  }
  std::sort(list.begin(), list.end());
  if (!routeSource) return list;
  auto preferred = fromRaw(*routeSource);
  if (!preferred || preferred->loopback() || !allowedIP(*preferred)) return list;
  auto text = preferred->text();
  // Erased first so that it appears once; an address the interfaces did not list is still put in
  // front.
  std::erase(list, text);
  list.insert(list.begin(), std::move(text));
  return list;
}

std::vector<std::string> addresses() { return orderAddresses(interfaceAddresses(), routeSourceAddress()); }

}  // namespace kolibrant
