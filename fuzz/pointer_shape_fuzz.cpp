// The pointer's shape and place as our viewer reads them from a host.
#include <cstring>

#include "fuzz_input.h"
#include "picture/pointer_place.h"
#include "picture/pointer_shape.h"

using namespace kolibrant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto shape = decodePointerShape(fuzz::bytes(data, size))) {
    if (!validShape(*shape) || shape->width > maxPointerSide || shape->height > maxPointerSide) fuzz::broken();
    // What was read is what a host writes for it, byte for byte.
    const std::string again = encodePointerShape(*shape);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) fuzz::broken();
  }
  if (auto place = parsePointerPlace(fuzz::text(data, size))) {
    if (place->shown && (!validShapeId(place->shape) || place->x < -maxPointerOffset || place->x > maxPointerOffset ||
                         place->y < -maxPointerOffset || place->y > maxPointerOffset)) {
      fuzz::broken();
    }
    if (parsePointerPlace(formatPointerPlace(*place)) != place) fuzz::broken();
  }
  return 0;
}
