#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"

// The Windows IPv4 address table (GetIpAddrTable), read with bounded retries and parsed
// without trusting the row count it claims. Reading and parsing are portable so that both
// rules are tested everywhere; only windowsIPv4Addresses needs Windows.
namespace kolibrant {

inline constexpr std::uint32_t tableBufferTooSmall = 122;  // ERROR_INSUFFICIENT_BUFFER
inline constexpr std::uint32_t addressTableLimit = 4 * 1024 * 1024;
inline constexpr int addressTableTries = 3;
inline constexpr std::size_t addressRowSize = 24;

// One call of GetIpAddrTable with a buffer of `size` bytes (null and 0 on the first call).
// Gives the system's result code and, with 122, the size needed in `size`.
using AddressTableCall = std::function<std::uint32_t(std::uint8_t* buffer, std::uint32_t& size)>;

// The allowed, non-loopback addresses of the table in table order, without duplicates;
// empty on any failure.
std::vector<std::string> readAddressTable(const AddressTableCall& call);

// The rows of one table as the system filled it: a little-endian row count, then rows of
// 24 bytes whose first four are the address in network order. A count that claims more
// rows than the buffer holds gives an empty list.
std::vector<std::string> parseAddressTable(ByteView table);

// readAddressTable with the system's GetIpAddrTable, sorted by address. Windows only.
std::vector<std::string> windowsIPv4Addresses();

}  // namespace kolibrant
