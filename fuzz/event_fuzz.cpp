// The body of POST /input as the session host reads it.
#include "fuzz_input.h"
#include "session/event.h"
#include "session/host.h"

using namespace kolibrant;

namespace {

bool pointing(const event& e) { return e.Kind == "click" || e.Kind == "right" || e.Kind == "up" || e.Kind == "down"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto e = decodeEvent(fuzz::text(data, size), inputBodyLimit);
  if (!e || !e->valid()) return 0;
  // A valid event survives the helper's encoding unchanged.
  auto again = decodeEvent(encodeEvent(*e), inputBodyLimit);
  if (!again || !again->valid() || again->Kind != e->Kind || again->Text != e->Text || again->Monitor != e->Monitor ||
      again->Delta != e->Delta ||
      (pointing(*e) && (again->X != e->X || again->Y != e->Y))) {
    fuzz::broken();
  }
  return 0;
}
