#pragma once

#include "base/error.h"
#include "base/image.h"
#include "picture/capture.h"
#include "picture/monitors.h"
#include "session/event.h"

// The shared pc's screen and input, as the session host's capture and input callbacks.
// Windows only; the declarations need no Windows header.
namespace kolibrant {

// The primary screen as a new RGBA image with alpha 255, through GDI alone, with the
// pointer drawn in when wished. Keeps no state and leaves no GDI object behind, whatever
// happens; runs on the calling thread.
Result<Image> capture(const CaptureWish& wish = {});

// One event of the helper as real mouse or keyboard input, after `valid` of the event.
// X and Y are fractions of `monitor` (virtual-screen pixels), or of the primary screen.
Status sendInput(const event& e, const std::optional<MonitorArea>& monitor = std::nullopt);

// This pc's monitors as they are now, primary first, then left to right and top to
// bottom; empty when Windows cannot say.
MonitorList monitors();

}  // namespace kolibrant
