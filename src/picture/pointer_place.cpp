/*
 * Writes a pointer's place as a wire list of x, y and shape, or as one word when it is not shown,
 * and reads either form back.
 */
#include "picture/pointer_place.h"

#include <charconv>

#include "net/wire_extensions.h"

namespace kolibrant {
namespace {

constexpr std::string_view hiddenToken = "hidden";

std::optional<int> offset(const WireToken* token) {
  if (token == nullptr) return std::nullopt;
  int value = 0;
  const char* end = token->value.data() + token->value.size();
  auto [at, error] = std::from_chars(token->value.data(), end, value);
  // The whole value must be the number: "12px" stops short of the end and is refused, as is an
  // empty value.
  if (error != std::errc() || at != end || value < -maxPointerOffset || value > maxPointerOffset) return std::nullopt;
  return value;
}

}  // namespace

std::string formatPointerPlace(const PointerPlace& place) {
  if (!place.shown) return std::string(hiddenToken);
  return formatWireList({{"x", std::to_string(place.x)}, {"y", std::to_string(place.y)}, {"shape", place.shape}});
}

std::optional<PointerPlace> parsePointerPlace(std::string_view header) {
  const WireList list = parseWireList(header);
  // Checked first, so this word wins over any x, y or shape beside it; the result is a place, not
  // the nullopt of an unreadable header.
  if (findToken(list, hiddenToken) != nullptr) return PointerPlace{};
  const auto x = offset(findToken(list, "x"));
  const auto y = offset(findToken(list, "y"));
  const WireToken* shape = findToken(list, "shape");
  if (!x || !y || shape == nullptr || !validShapeId(shape->value)) return std::nullopt;
  return PointerPlace{true, *x, *y, shape->value};
}

}  // namespace kolibrant
