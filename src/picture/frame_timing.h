#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kolibrant {

// Our host tells the viewer what an answer to GET /frame cost it (capture, comparison and
// encoding, in milliseconds) as the metric "frame" of the standard Server-Timing response
// header: `Server-Timing: frame;dur=12.5`. Our viewer waits at least that long before it
// asks again, which keeps the host's frame work at half a core whatever the pace; a host
// that sends no such metric is paced as a plain one.

// The most a host's reported cost counts: a longer figure is taken as this one, so that a
// host cannot stall its viewer by what it reports.
inline constexpr std::chrono::milliseconds maxFrameCost{1000};

// A request held over a still screen (frame_hold.h) names the time it was held as the
// metric "hold" beside it, `frame;dur=3.1, hold;dur=840.0`, so that the viewer does not
// take the host's waiting for its link's slowness. At most this much counts.
inline constexpr std::chrono::milliseconds maxHoldTime{10000};

// The header value for `cost`, to a tenth of a millisecond, and the time held when any.
std::string formatFrameTiming(std::chrono::microseconds cost,
                              std::chrono::microseconds held = std::chrono::microseconds(0));

// The duration of the "frame" metric in a Server-Timing value, at most maxFrameCost; none
// when the value names no such metric or its duration is not a number of 0 or more.
std::optional<std::chrono::microseconds> parseFrameTiming(std::string_view value);
// The duration of the "hold" metric, likewise, at most maxHoldTime.
std::optional<std::chrono::microseconds> parseHoldTiming(std::string_view value);

}  // namespace kolibrant
