#pragma once

#include <algorithm>
#include <concepts>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.h"
#include "base/image.h"
#include "picture/monitors.h"

namespace kolibrant {

// Some rows of the screen: stripes `rows` high that start at row `first` and again every
// `every` rows, the last one cut off at the screen's bottom; 0 <= first < every and
// 1 <= rows <= every - first.
struct RowStripes {
  int first = 0;
  int rows = 1;
  int every = 1;
  friend bool operator==(const RowStripes&, const RowStripes&) = default;
};

// How many of a screen's `height` rows `stripes` take.
inline int rowsTaken(const RowStripes& stripes, int height) {
  int taken = 0;
  for (int top = stripes.first; top < height; top += stripes.every) taken += std::min(stripes.rows, height - top);
  return taken;
}

// What a frame request asks of the capture beyond the plain picture. A capture that
// cannot do something asked gives the plain picture.
struct CaptureWish {
  bool pointer = false;  // the pointer drawn in with its shape, where the user sees it
  // The monitor to take, from the host's monitor list; none for the primary screen, as
  // a plain viewer gets it.
  std::optional<MonitorArea> monitor;
  // A look for a change that needs only these rows: the picture holds them alone, packed
  // from top to bottom, as wide as the screen and rowsTaken() high.
  std::optional<RowStripes> stripes;
};

// The Prefer token with which our viewer asks for the pointer in its frames
// (wire_extensions.h); the host names it in Preference-Applied when it passed it on.
inline constexpr std::string_view pointerPreference = "pointer";

// The session host's view of the shared screen: a new picture for every call, made on
// the calling thread. A callable that takes no wish (a fixed or synthetic screen) stands
// for one that ignores it.
class captureFunction {
 public:
  captureFunction() = default;
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, captureFunction> &&
             std::is_invocable_r_v<Result<Image>, F&, const CaptureWish&>)
  captureFunction(F f) : call_(std::move(f)) {}
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, captureFunction> &&
             !std::is_invocable_v<F&, const CaptureWish&> && std::is_invocable_r_v<Result<Image>, F&>)
  captureFunction(F f)
      : call_([f = std::move(f)](const CaptureWish&) mutable { return f(); }) {}

  Result<Image> operator()(const CaptureWish& wish = {}) const { return call_(wish); }
  explicit operator bool() const { return static_cast<bool>(call_); }

 private:
  std::function<Result<Image>(const CaptureWish&)> call_;
};

}  // namespace kolibrant
