/*
 * Fetches a table of IPv4 addresses through `call`, asking for its size first, and turns the rows
 * into texts without loopback, disallowed or repeated addresses.
 */
#include "platform/address_table.h"

#include <algorithm>

#include "net/address.h"

namespace kolibrant {

std::vector<std::string> readAddressTable(const AddressTableCall& call) {
  std::uint32_t size = 0;
  if (call(nullptr, size) != tableBufferTooSmall) return {};
  Bytes buffer;
  std::uint32_t result = tableBufferTooSmall;
  // 122 again means the table grew between the calls and `size` holds the new need.
  for (int attempt = 0; attempt < addressTableTries && result == tableBufferTooSmall; ++attempt) {
    // Checked at every try, as `call` may have changed `size`; below 4 bytes not even the row
    // count fits.
    if (size < 4 || size > addressTableLimit) return {};
    buffer.assign(size, 0);
    result = call(buffer.data(), size);
  }
  if (result != 0) return {};
  return parseAddressTable(buffer);
}

std::vector<std::string> parseAddressTable(ByteView table) {
  if (table.size() < 4) return {};
  // Least significant byte first: 2, 0, 0, 0 is two rows.
  std::uint32_t count = static_cast<std::uint32_t>(table[0]) | static_cast<std::uint32_t>(table[1]) << 8 |
                        static_cast<std::uint32_t>(table[2]) << 16 | static_cast<std::uint32_t>(table[3]) << 24;
  // Dividing the room left after the count avoids a product that could overflow, and keeps every
  // row read below inside the table.
  if (count > (table.size() - 4) / addressRowSize) return {};
  std::vector<std::string> out;
  for (std::uint32_t row = 0; row < count; ++row) {
    const std::uint8_t* address = table.data() + 4 + row * addressRowSize;
    IPv4 ip{{address[0], address[1], address[2], address[3]}};
    if (ip.loopback() || !allowedIP(ip)) continue;
    std::string text = ip.text();
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
  }
  return out;
}

}  // namespace kolibrant
