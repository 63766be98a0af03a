#pragma once

#include <expected>
#include <memory>
#include <string>

namespace kolibrant {

// What `friendly` and callers can test for anywhere in a cause chain.
enum class ErrorKind { other, timeout, socket };

// A user-facing Dutch message with an optional cause. Wrapping writes "outer: inner".
class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::other)
      : message_(std::move(message)), kind_(kind) {}

  // A new error whose text is `outer` followed by ": " and this error's text.
  [[nodiscard]] Error wrap(std::string outer) const;

  // The full text, causes included.
  [[nodiscard]] std::string text() const;
  // This error's own message, without its cause.
  [[nodiscard]] const std::string& message() const { return message_; }
  [[nodiscard]] ErrorKind kind() const { return kind_; }
  // True when this error or any error it wraps has the kind.
  [[nodiscard]] bool is(ErrorKind kind) const;
  [[nodiscard]] const Error* cause() const { return cause_.get(); }

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::other;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::other) {
  return std::unexpected<Error>(Error(std::move(message), kind));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace kolibrant
