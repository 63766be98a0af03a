/*
 * Names the colours that the header, home, share, wait and viewing painters hand to the canvas, so
 * their screens keep one look.
 */
#pragma once

#include "app/core/ports.h"

namespace kolibrant::app::palette {

inline constexpr Colour background = 0x101114;
inline constexpr Colour accent = 0xDC0030;
inline constexpr Colour divider = 0x36373E;
inline constexpr Colour frameArea = 0x16191E;
inline constexpr Colour mainText = 0xF7F7F8;
inline constexpr Colour secondText = 0xB5B6BE;
inline constexpr Colour white = 0xFFFFFF;
inline constexpr Colour highlight = 0xFF2148;

}  // namespace kolibrant::app::palette
