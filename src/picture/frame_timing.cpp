#include "picture/frame_timing.h"

#include <cmath>
#include <cstdio>

#include "base/text.h"

namespace kolibrant {
namespace {

constexpr std::string_view frameMetric = "frame";
constexpr std::string_view holdMetric = "hold";
constexpr std::string_view durationParameter = "dur";
// A metric list longer than this is not ours; reading stops there.
constexpr std::size_t valueLimit = 1024;

// The next piece of `rest` up to `separator`, trimmed; `rest` keeps what follows it.
std::string_view takePiece(std::string_view& rest, char separator) {
  auto at = rest.find(separator);
  std::string_view piece = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  return trimSpace(piece);
}

// Plain decimal milliseconds ("12", "12.5"): the form Server-Timing durations take. Read by
// hand, since floating-point from_chars is missing from some standard libraries we build with.
std::optional<double> millisOf(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  const auto dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (whole.empty() || whole.size() > 9 || (dot != std::string_view::npos && fraction.empty())) return std::nullopt;
  double value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  double scale = 0.1;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    value += (c - '0') * scale;
    scale /= 10;
  }
  return value;
}

// The duration of the metric `name` in a Server-Timing value, at most `cap`.
std::optional<std::chrono::microseconds> durationOf(std::string_view value, std::string_view name,
                                                    std::chrono::milliseconds cap) {
  if (value.size() > valueLimit) return std::nullopt;
  while (!value.empty()) {
    std::string_view metric = takePiece(value, ',');
    if (!equalFoldAscii(takePiece(metric, ';'), name)) continue;
    while (!metric.empty()) {
      std::string_view parameter = takePiece(metric, ';');
      auto equals = parameter.find('=');
      if (equals == std::string_view::npos ||
          !equalFoldAscii(trimSpace(parameter.substr(0, equals)), durationParameter)) {
        continue;
      }
      auto millis = millisOf(trimSpace(parameter.substr(equals + 1)));
      if (!millis) return std::nullopt;
      const double capped = std::min(*millis, static_cast<double>(cap.count()));
      return std::chrono::microseconds(std::llround(capped * 1000.0));
    }
  }
  return std::nullopt;
}

}  // namespace

std::string formatFrameTiming(std::chrono::microseconds cost, std::chrono::microseconds held) {
  char text[80];
  if (held.count() > 0) {
    std::snprintf(text, sizeof text, "frame;dur=%.1f, hold;dur=%.1f", static_cast<double>(cost.count()) / 1000.0,
                  static_cast<double>(held.count()) / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "frame;dur=%.1f", static_cast<double>(cost.count()) / 1000.0);
  }
  return text;
}

std::optional<std::chrono::microseconds> parseFrameTiming(std::string_view value) {
  return durationOf(value, frameMetric, maxFrameCost);
}

std::optional<std::chrono::microseconds> parseHoldTiming(std::string_view value) {
  return durationOf(value, holdMetric, maxHoldTime);
}

}  // namespace kolibrant
