// The device record as read from the unsealed file: a damaged or foreign file must be
// refused, never crash the start.
#include "fuzz_input.h"
#include "trust/device_data.h"
#include "trust/record_checks.h"

using namespace kolibrant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto record = decodeDeviceData(fuzz::text(data, size));
  if (!record) return 0;
  (void)checkStoredRecord(*record);
  // Whatever was read writes and reads back as itself: the vault's copies rely on it.
  if (cloneData(*record) != *record) fuzz::broken();
  return 0;
}
