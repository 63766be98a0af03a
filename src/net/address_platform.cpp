/*
 * Asks the operating system for the machine's own addresses: those on its interfaces, through one
 * implementation for Windows and one for other systems, and the one its routing would pick as
 * source. Results are copied into RawAddress values without filtering by range; failures give an
 * empty list or no value.
 */
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "net/address.h"

#ifdef _WIN32
#include <winsock2.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>
#else
#include <ifaddrs.h>
#include <netinet/in.h>
#endif

namespace kolibrant {
namespace {

// The caller must have checked the family: whatever is not AF_INET is read as IPv6. Both address
// fields are in network byte order, so the bytes come out in written order.
RawAddress rawFrom(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(address);
    auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin_addr);
    return RawAddress{{b, b + 4}};
  }
  auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
  auto* b = reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr);
  return RawAddress{{b, b + 16}};
}

}  // namespace

#ifdef _WIN32
std::vector<RawAddress> interfaceAddresses() {
  std::vector<RawAddress> out;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  // On overflow the call stores the size it needs in `size`, and the next round allocates that.
  // The list may grow in between, hence more than one retry.
  for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    rc = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                              nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) return out;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
    for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      auto* sa = unicast->Address.lpSockaddr;
      if (sa && (sa->sa_family == AF_INET || sa->sa_family == AF_INET6)) out.push_back(rawFrom(sa));
    }
  }
  return out;
}
#else
std::vector<RawAddress> interfaceAddresses() {
  std::vector<RawAddress> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (auto* entry = list; entry; entry = entry->ifa_next) {
    auto* sa = entry->ifa_addr;
    if (sa && (sa->sa_family == AF_INET || sa->sa_family == AF_INET6)) out.push_back(rawFrom(sa));
  }
  // The entries belong to the system's list, so it is freed only after rawFrom has copied their
  // bytes.
  freeifaddrs(list);
  return out;
}
#endif

std::optional<RawAddress> routeSourceAddress() {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::udp::socket socket(io);
  boost::system::error_code ec;
  socket.open(asio::ip::udp::v4(), ec);
  if (ec) return std::nullopt;
  socket.connect({asio::ip::make_address_v4("192.0.2.1"), 9}, ec);
  if (ec) return std::nullopt;
  // Connecting has bound the socket to the source address of the chosen route, which is read back
  // here.
  auto local = socket.local_endpoint(ec);
  if (ec) return std::nullopt;
  auto bytes = local.address().to_v4().to_bytes();
  return RawAddress{{bytes.begin(), bytes.end()}};
}

}  // namespace kolibrant
