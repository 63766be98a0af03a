/*
 * Builds and searches chains of errors: wrap stores a copy of the current error as cause, and text
 * and is follow causes inward.
 */
#include "base/error.h"

namespace kolibrant {

Error Error::wrap(std::string outer) const {
  // The wrapper's own kind is other; the inner kind stays reachable through is.
  Error wrapped(std::move(outer));
  wrapped.cause_ = std::make_shared<const Error>(*this);
  return wrapped;
}

std::string Error::text() const {
  if (!cause_) return message_;
  return message_ + ": " + cause_->text();
}

bool Error::is(ErrorKind kind) const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->kind_ == kind) return true;
  }
  return false;
}

}  // namespace kolibrant
