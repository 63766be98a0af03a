#pragma once

#include <cstdint>

#include "base/image.h"
#include "winapi/dimensions.h"

namespace kolibrant {

// The largest screen a capture takes: each of its two buffers stays near 127 MiB.
inline constexpr int maxCaptureWidth = 7680;
inline constexpr int maxCaptureHeight = 4320;

bool captureSizeSupported(ScreenSize size);

// Fills `target` (RGBA) from a 32-bit top-down DIB of the same size, whose pixels are
// blue, green, red and an unused byte: red and blue change places and alpha becomes 255.
void rgbaFromDib(const std::uint8_t* dib, Image& target);

}  // namespace kolibrant
