#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/image.h"
#include "net/credentials.h"
#include "net/https_client.h"
#include "net/wire_extensions.h"
#include "picture/frame_tiles.h"
#include "picture/link_gauge.h"
#include "picture/monitors.h"
#include "picture/pointer_place.h"
#include "session/event.h"

namespace kolibrant {

struct ViewerTimings {
  ClientLimits client{};
  std::chrono::milliseconds frameTimeout{9000};
  std::chrono::milliseconds sendTimeout{4000};
  std::chrono::milliseconds leaveTimeout{2000};
  // The longest a whole frame may take on the link before the viewer asks for a lighter
  // picture (link_gauge.h).
  std::chrono::milliseconds wholeFrameBudget{250};
  // How long our host may hold a frame request over a still screen (frame_hold.h); well
  // inside `frameTimeout`. Zero asks for the answer at once.
  std::chrono::seconds frameWait{2};
};

inline constexpr std::size_t joinReplyLimit = 1024;
inline constexpr std::size_t frameBodyLimit = 24 * 1024 * 1024;

// What the host answers to a join.
struct joinResult {
  std::string Token;
  bool Control = false;
};
// The first JSON value of a join reply body; the token must stand for 24 bytes.
Result<joinResult> decodeJoinReply(std::string_view body);

// The shared pc's pointer as the helper's window draws it: its shape at the shape's own
// size, the hot spot on (x, y) of the picture.
struct PointerView {
  int x = 0;
  int y = 0;
  std::shared_ptr<const PointerShape> shape;  // never null in an answer's pointer
  bool operator==(const PointerView& other) const {
    return x == other.x && y == other.y && shape == other.shape;
  }
};

// What one frame answer brought the viewer.
struct FrameRefresh {
  // Whether the picture differs from the one the last call gave; always for the first.
  bool changed = false;
  // The whole picture as it now stands, decoded for drawing (BGRA); empty when unchanged.
  Image picture;
  // The part of the picture the answer drew anew: 0 when unchanged, 1 for a whole frame;
  // what the frame loop paces by.
  double share = 0;
  // The host's own cost of the answer, as it reported it; none from a host that reports
  // none.
  std::optional<std::chrono::microseconds> hostCost;
  // Which of the offered monitors the picture shows, as the host named it; none from a
  // host that offers no monitors.
  std::optional<std::size_t> monitor;
  // Whether the host held the request until something changed or its wait was up: the
  // next request may then follow at once, the host does the waiting.
  bool held = false;
  // Whether the host sends the pointer apart from the picture; then `pointer` is where it
  // is now, none while it is hidden or its shape could not be had.
  bool pointerApart = false;
  std::optional<PointerView> pointer;
};

// The helper's side of a session: trusts exactly the certificate whose fingerprint came
// with the code. `frame`, `send` and `leave` may run at the same time on different threads.
class viewer {
 public:
  viewer(std::string address, ByteView fingerprint, std::string secret, ViewerTimings timings = {});

  [[nodiscard]] const std::string& origin() const { return client_.origin(); }
  [[nodiscard]] const std::string& token() const { return token_; }
  [[nodiscard]] bool control() const { return control_; }
  // Whether the host offered `name` in its last join or frame answer; a plain host offers
  // nothing. Any thread.
  [[nodiscard]] bool offered(std::string_view name) const;
  // The monitors the host offered last, primary first; empty from a host that offers
  // none or a list this viewer cannot read, and then it asks for no monitor. Any thread.
  [[nodiscard]] MonitorList monitors() const;
  // The monitor that the next frames ask for (0, the primary, at first). It stays until
  // chosen again, unless the host's list no longer has it: then it is the primary. Any
  // thread.
  void chooseMonitor(std::size_t index);
  [[nodiscard]] std::size_t chosenMonitor() const;
  // The fraction of its size at which the helper's window draws the picture
  // (shown_scale.h), which the next frame requests name; 1 at first. True when the picture
  // is now shown larger than a host that took the fraction sends it: `wake` then brings
  // the sharp picture without waiting out a hold. Any thread.
  bool showAt(int fraction);
  [[nodiscard]] int shown() const { return shown_; }
  // After a choice of monitor or a larger view: a frame request that the host holds over
  // a still screen answers now, so that the next one asks for the chosen monitor or the
  // sharp picture without waiting out the hold. Nothing is sent when no frame request
  // waits, or to a host that offers no monitors and took no fraction; a host that knows
  // no such request refuses it, and nothing else changes. Any thread; returns within the
  // send timeout.
  Status wake(const Context& ctx);

  // One request with `token` as bearer credential. Any status outside 200..299 becomes an
  // error whose text is the peer's reply, trimmed.
  Result<ClientResponse> request(const Context& ctx, std::string_view method, std::string_view path,
                                 std::string_view token, std::string body, std::size_t bodyLimit = 0);
  // One screen frame, decoded for drawing (BGRA). The viewer keeps the last one and asks
  // the host only for what changed since; a host that does not take part sends whole
  // frames. Frames come one at a time: a second call waits for the first.
  Result<Image> frame(const Context& ctx);
  // The same request as `frame`, but an unchanged screen costs no copy of the picture.
  Result<FrameRefresh> refresh(const Context& ctx);
  // `monitor`: the offered monitor whose picture X and Y are fractions of; it goes to the
  // host only when the host offers monitors.
  Status send(const Context& ctx, std::string_view kind, std::string_view text, double x, double y,
              std::optional<std::size_t> monitor = std::nullopt);
  // The helper's direct events (event.h's `directValid` kinds) in their order, in one
  // POST /input whose body is their array; only to a host that offers "hands", in a
  // session that may control. Each event names its own Monitor, as the app set it. Events
  // that do not fit one batch (event_batch.h) go in several requests, one after the
  // other, and the first refusal ends the call.
  Status sendBatch(const Context& ctx, std::span<const event> events);
  // Tells the host that the helper leaves; never fails, returns within the leave timeout.
  void leave();

 private:
  friend Result<std::shared_ptr<viewer>> dial(const Context&, const std::string&, ByteView, const std::string&,
                                              ViewerTimings);
  // Takes the host's offer list from one of its join or frame answers; a frame answer
  // without one to a request that named the list held (`namedHeld`) keeps that list.
  void takeOffers(const ClientResponse& reply, bool namedHeld = false);
  // One frame request and its answer taken into picture_ and tag_; the picture is left to
  // the caller. The caller holds frameMu_.
  Result<FrameRefresh> refreshLocked(const Context& ctx);
  // Takes a frame reply into picture_ and tag_; gives the part of the screen it carried.
  // The caller holds frameMu_.
  Result<double> update(const ClientResponse& reply);
  // The pointer a frame answer names, its shape fetched once and then remembered. The
  // caller holds frameMu_.
  std::optional<PointerView> pointerOf(const Context& ctx, const ClientResponse& reply);

  PinnedClient client_;
  std::string secret_;
  std::string token_;
  bool control_ = false;
  ViewerTimings timings_;
  std::mutex frameMu_;
  Image picture_;    // guarded by frameMu_: the last frame as shown, empty before the first
  std::string tag_;  // guarded by frameMu_: the host's tag of picture_, empty when it gave none
  LinkGauge gauge_;  // guarded by frameMu_
  // guarded by frameMu_: the shapes fetched, newest last, at most PointerTracker::kept
  std::vector<std::pair<std::string, std::shared_ptr<const PointerShape>>> shapes_;
  mutable std::mutex offersMu_;
  WireList offers_;  // guarded by offersMu_
  std::string offersTag_;  // guarded by offersMu_: of the header offers_ came in, empty without one
  MonitorList monitors_;       // guarded by offersMu_: from offers_
  std::size_t chosen_ = 0;     // guarded by offersMu_
  std::atomic<bool> waiting_ = false;  // a frame request that asked the host to wait is out
  std::atomic<int> shown_ = 1;         // the fraction the next frame request names
  std::atomic<bool> shownTaken_ = false;  // the host took the fraction in its last answer
};

// Makes a viewer; no network work.
std::shared_ptr<viewer> pinnedViewer(const std::string& address, ByteView fingerprint, const std::string& secret,
                                     ViewerTimings timings = {});

// Joins the session of an invite and gives a viewer ready for frames and input.
Result<std::shared_ptr<viewer>> dial(const Context& ctx, const std::string& address, ByteView fingerprint,
                                     const std::string& secret, ViewerTimings timings = {});

}  // namespace kolibrant
