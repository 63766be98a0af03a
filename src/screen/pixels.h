#pragma once

#include <cstdint>

#include "base/image.h"
#include "winapi/dimensions.h"

namespace kolibrant {

// The largest screen a capture takes: each of its two buffers stays near 127 MiB.
inline constexpr int maxCaptureWidth = 7680;
inline constexpr int maxCaptureHeight = 4320;

bool captureSizeSupported(ScreenSize size);

// How many rows of a `width`-pixel screen one copy from the screen takes: about 1 MiB of
// pixels, never less than a row. Wine reads the screen through one X request per copy, and
// one of 8 MB (a whole 1920 x 1080 screen) costs about 100 ms where the same pixels in
// 1 MiB bands cost 3 ms; on Windows the bands cost nothing extra.
int captureBandRows(int width);

// Fills `target` (RGBA) from a 32-bit top-down DIB of the same size, whose pixels are
// blue, green, red and an unused byte: red and blue change places and alpha becomes 255.
void rgbaFromDib(const std::uint8_t* dib, Image& target);

}  // namespace kolibrant
