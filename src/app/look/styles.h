#pragma once

// Windows class styles, as the child controls are made: plain numbers, so that the
// application states exactly what it creates without seeing a Windows header.

#include <cstdint>

namespace kolibrant::app::styles {

inline constexpr std::uint32_t cbsDropDown = 0x0002;
inline constexpr std::uint32_t cbsDropDownList = 0x0003;
inline constexpr std::uint32_t wsVScroll = 0x00200000;
inline constexpr std::uint32_t lbsNoIntegralHeight = 0x0100;
inline constexpr std::uint32_t bsOwnerDraw = 0x000B;
inline constexpr std::uint32_t bsAutoCheckBox = 0x0003;
inline constexpr std::uint32_t esAutoHScroll = 0x0080;
inline constexpr std::uint32_t esReadOnly = 0x0800;
inline constexpr std::uint32_t wsExClientEdge = 0x00000200;
inline constexpr std::uint32_t sbsHorizontal = 0x0000;
inline constexpr std::uint32_t sbsVertical = 0x0001;

}  // namespace kolibrant::app::styles
