#pragma once

#include <cstdint>

#include "base/image.h"
#include "winapi/dimensions.h"

namespace kolibrant {

// The largest screen a capture takes: each of its two buffers stays near 127 MiB.
inline constexpr int maxCaptureWidth = 7680;
inline constexpr int maxCaptureHeight = 4320;

bool captureSizeSupported(ScreenSize size);

// How many rows of a `width`-pixel screen one copy from the screen takes: about 2 MiB of
// pixels, never less than a row. Wine reads the screen through one X request per copy; at
// 3840 x 2160 (33 MB) copies of 1 or 2 MiB take the whole screen in about 25 ms, of 4 to
// 16 MiB in 28 to 36 ms, and one copy of it in over 400 ms. Each copy with CAPTUREBLT may
// hide and show the pointer on Windows, so the copies are as few as the fast sizes allow:
// 4 a 1920 x 1080 frame, 16 at 3840 x 2160.
int captureBandRows(int width);

// Fills `target` (RGBA) from a 32-bit top-down DIB of the same size, whose pixels are
// blue, green, red and an unused byte: red and blue change places and alpha becomes 255.
// `dib` may be the target's own pixels.
void rgbaFromDib(const std::uint8_t* dib, Image& target);

}  // namespace kolibrant
