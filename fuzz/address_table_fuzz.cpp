// The Windows address table: a buffer the system filled, whose row count is not trusted.
#include <cstring>

#include "fuzz_input.h"
#include "platform/address_table.h"

using namespace kolibrant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteView table = fuzz::bytes(data, size);
  std::size_t rows = size >= 4 ? (size - 4) / addressRowSize : 0;
  if (parseAddressTable(table).size() > rows) fuzz::broken();
  // The same bytes through the reading rules: the first call asks for the size.
  auto addresses = readAddressTable([&](std::uint8_t* buffer, std::uint32_t& capacity) -> std::uint32_t {
    if (buffer == nullptr || capacity < size) {
      capacity = static_cast<std::uint32_t>(size);
      return tableBufferTooSmall;
    }
    if (size > 0) std::memcpy(buffer, data, size);
    return 0;
  });
  if (addresses.size() > rows) fuzz::broken();
  return 0;
}
