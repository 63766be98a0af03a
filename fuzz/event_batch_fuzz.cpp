// The body of POST /input as a host that offers direct control reads an array.
#include "fuzz_input.h"
#include "session/event_batch.h"
#include "session/keys.h"

using namespace kolibrant;

namespace {

bool samePlace(const event& a, const event& b) { return !placesPointer(a.Kind) || (a.X == b.X && a.Y == b.Y); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto events = decodeBatch(fuzz::text(data, size));
  if (!events) return 0;
  if (events->empty() || events->size() > maxBatchEvents) fuzz::broken();
  for (const event& e : *events) {
    if (!directValid(e)) return 0;
    // What the host lets through is within the bounds it promises.
    if (e.Kind == "wheel" && (!e.Delta || *e.Delta == 0 || *e.Delta > maxWheelDelta || *e.Delta < -maxWheelDelta)) {
      fuzz::broken();
    }
    if ((e.Kind == "keydown" || e.Kind == "keyup") && findKey(e.Text) == nullptr) fuzz::broken();
  }
  // A valid batch survives the viewer's encoding unchanged, in its order.
  auto again = decodeBatch(encodeBatch(*events));
  if (!again || again->size() != events->size()) fuzz::broken();
  for (std::size_t i = 0; i < events->size(); ++i) {
    const event& a = (*events)[i];
    const event& b = (*again)[i];
    if (!directValid(b) || a.Kind != b.Kind || a.Text != b.Text || a.Monitor != b.Monitor || a.Delta != b.Delta ||
        !samePlace(a, b)) {
      fuzz::broken();
    }
  }
  return 0;
}
