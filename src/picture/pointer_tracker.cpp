/*
 * Answers where the pointer is and keeps the encoded bodies of the shapes it names, so that `body`
 * can serve an id that `look` gave out. `look` reads a shape only for another cursor or once
 * `reread_` has passed; both methods take `mu_` for the shared state.
 */
#include "picture/pointer_tracker.h"

#include <algorithm>

namespace kolibrant {

PointerPlace PointerTracker::look(int originX, int originY) {
  const PointerLook now = source_.look();
  if (!now.shown || now.cursor == 0) return {};
  std::unique_lock lock(mu_);
  const auto at = std::chrono::steady_clock::now();
  if (now.cursor != lastCursor_ || at - lastRead_ >= reread_) {
    lock.unlock();
    // Read without the lock: a slow read must not hold up a shape being fetched.
    auto shape = source_.shape(now.cursor);
    // A shape that cannot be encoded ends like one that could not be read: without an id, so the
    // pointer is told hidden.
    std::string body = shape ? encodePointerShape(*shape) : std::string();
    std::string id = body.empty() ? std::string() : pointerShapeId(*shape);
    lock.lock();
    // Remembered after a failed read too, so that it is not repeated at every look.
    lastCursor_ = now.cursor;
    lastRead_ = at;
    lastId_ = id;
    if (!id.empty()) {
      // A shape read again moves to the newest end instead of taking a second place.
      std::erase_if(bodies_, [&](const auto& kept) { return kept.first == id; });
      bodies_.emplace_back(std::move(id), std::move(body));
      if (bodies_.size() > kept) bodies_.pop_front();
    }
  }
  if (lastId_.empty()) return {};
  const long long x = static_cast<long long>(now.x) - originX;
  const long long y = static_cast<long long>(now.y) - originY;
  if (x < -maxPointerOffset || x > maxPointerOffset || y < -maxPointerOffset || y > maxPointerOffset) return {};
  return PointerPlace{true, static_cast<int>(x), static_cast<int>(y), lastId_};
}

std::optional<std::string> PointerTracker::body(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto it = std::find_if(bodies_.begin(), bodies_.end(), [&](const auto& kept) { return kept.first == id; });
  if (it == bodies_.end()) return std::nullopt;
  return it->second;
}

}  // namespace kolibrant
