#pragma once

#include "base/error.h"
#include "base/image.h"
#include "picture/capture.h"
#include "picture/monitors.h"
#include "picture/pointer_place.h"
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

// This pc's pointer as it is now: shown or not, its place on the virtual screen and its
// cursor handle. Cheap enough for every look for a change.
PointerLook readPointer();
// The image and hot spot of the cursor `cursor` (a handle readPointer gave), monochrome
// ones made drawable (pointer_shape.h); none when Windows cannot give it or it is larger
// than a shape may be.
std::optional<PointerShape> readPointerShape(std::uint64_t cursor);
// The two as the host's pointer seam.
PointerSource pointerSource();

// This pc's monitors as they are now, primary first, then left to right and top to
// bottom; empty when Windows cannot say.
MonitorList monitors();

}  // namespace kolibrant
