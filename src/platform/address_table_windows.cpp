/*
 * Lends readAddressTable the system's GetIpAddrTable; the buffer size goes in and the size needed
 * comes back through the same variable. The asserts check the portable constants against the SDK.
 */
#include <winsock2.h>
#include <iphlpapi.h>

#include "platform/address_table.h"

namespace kolibrant {

static_assert(tableBufferTooSmall == ERROR_INSUFFICIENT_BUFFER);
static_assert(sizeof(MIB_IPADDRROW) == addressRowSize);

std::vector<std::string> windowsIPv4Addresses() {
  return readAddressTable([](std::uint8_t* buffer, std::uint32_t& size) -> std::uint32_t {
    ULONG length = size;
    DWORD result = ::GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(buffer), &length, TRUE);
    size = length;
    return result;
  });
}

}  // namespace kolibrant
