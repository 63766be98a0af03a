#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "session/event.h"

// Several events in one POST /input, from our viewer to a host that offers "hands": a
// JSON array of the objects `encodeEvent` writes, carried out in their order.
namespace kolibrant {

inline constexpr std::size_t maxBatchEvents = 64;
inline constexpr std::size_t batchBodyLimit = 16384;

// A JSON array of 1..maxBatchEvents events, as `decodeEvent` reads each, in at most
// batchBodyLimit bytes; what follows the array is ignored. Says nothing about
// `directValid`.
Result<std::vector<event>> decodeBatch(std::string_view json);
// The array of the events' `encodeEvent`, in order.
std::string encodeBatch(std::span<const event> events);
// Whether a body is an array rather than one event object: its first byte that is not
// white space is "[".
bool looksLikeBatch(std::string_view body);

}  // namespace kolibrant
