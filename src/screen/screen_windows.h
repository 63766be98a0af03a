#pragma once

#include "base/error.h"
#include "base/image.h"
#include "session/capture.h"
#include "session/event.h"

// The shared pc's screen and input, as the session host's capture and input callbacks.
// Windows only; the declarations need no Windows header.
namespace kolibrant {

// The primary screen as a new RGBA image with alpha 255, through GDI alone, with the
// pointer drawn in when wished. Keeps no state and leaves no GDI object behind, whatever
// happens; runs on the calling thread.
Result<Image> capture(const CaptureWish& wish = {});

// One event of the helper as real mouse or keyboard input, after `valid` of the event.
Status sendInput(const event& e);

}  // namespace kolibrant
