#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/image.h"
#include "net/credentials.h"
#include "net/https_server.h"
#include "net/runtime.h"
#include "net/wire_extensions.h"
#include "picture/capture.h"
#include "picture/frame_history.h"
#include "picture/frame_hold.h"
#include "picture/monitors.h"
#include "picture/own_layer.h"
#include "picture/pointer_tracker.h"
#include "session/event.h"
#include "session/pressed.h"

namespace kolibrant {

// Asks whether to admit the helper at `peer` (its IP address). The context ends when
// the join may no longer be admitted.
using approval = std::function<bool(const Context& ctx, const std::string& peer)>;
// Carries out one event of the helper; called with the host's lock held, so injections
// never overlap each other or a stop. In a session that may control it also gets the
// direct kinds (event.h's `directValid`), and the releases of what the helper still held
// when the session ends or the helper falls quiet. The monitor is the one from the host's list that
// the event's fractions belong to; none for the primary screen, as a plain viewer means.
// A callable that takes no monitor (a recorder, a pc with one screen) stands for one
// that always means the primary.
class inputFunction {
 public:
  using Call = std::function<Status(const event&, const std::optional<MonitorArea>&)>;
  inputFunction() = default;
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, inputFunction> &&
             std::is_invocable_r_v<Status, F&, const event&, const std::optional<MonitorArea>&>)
  inputFunction(F f) : call_(std::move(f)) {}
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, inputFunction> &&
             !std::is_invocable_v<F&, const event&, const std::optional<MonitorArea>&> &&
             std::is_invocable_r_v<Status, F&, const event&>)
  inputFunction(F f)
      : call_([f = std::move(f)](const event& e, const std::optional<MonitorArea>&) mutable { return f(e); }) {}

  Status operator()(const event& e, const std::optional<MonitorArea>& monitor = {}) const {
    return call_(e, monitor);
  }
  explicit operator bool() const { return static_cast<bool>(call_); }

 private:
  Call call_;
};
// Shows the person at this pc where the helper points: fractions 0..1 of `monitor`, the
// host's monitor that the helper's picture shows (none for the primary screen, as a plain
// viewer means); nothing is clicked or typed. Called on a request task with no lock held:
// it must not block.
using pointFunction = std::function<void(double x, double y, const std::optional<MonitorArea>& monitor)>;

// Every duration of a session; tests shorten them.
struct HostTimings {
  std::chrono::milliseconds lifetime = std::chrono::minutes(15);
  std::chrono::seconds certificateValidity = std::chrono::minutes(16);
  std::chrono::milliseconds approvalWait = std::chrono::seconds(40);
  std::chrono::milliseconds idleLimit = std::chrono::seconds(25);
  std::chrono::milliseconds watchdogTick = std::chrono::seconds(3);
  // The least time between two pointing events that are shown; the ones in between are
  // refused, so a helper cannot flood this pc's screen with rings.
  std::chrono::milliseconds pointInterval = std::chrono::milliseconds(250);
  // The helper's direct events this pc takes a second, on average; a burst of a quarter
  // second of them (and at least one full batch) passes at once.
  std::size_t directEventsPerSecond = 500;
  // How long a helper who holds a button or key down may send no request at all before
  // this pc lets go of it: well before `idleLimit`, as a frozen or vanished helper's
  // Ctrl would otherwise turn every key of the person here into a shortcut.
  std::chrono::milliseconds heldQuietLimit = std::chrono::milliseconds(1500);
  // How a frame request that asks to wait for a change is held (frame_hold.h).
  HoldTimings frameHold{};
  // How often the shape of an unchanged cursor is read again (pointer_tracker.h).
  std::chrono::milliseconds pointerReread = std::chrono::seconds(1);
  ServerLimits server{};
};

inline constexpr std::size_t inputBodyLimit = 12288;

// Why a host stopped: its owner stopped it, its helper left, its lifetime ran out, its
// helper went quiet or its listener failed (no longer reachable), or no helper joined in
// time (`stopUnjoined`).
enum class HostEnd { running, stoppedHere, helperLeft, timeUp, unreachable, unjoined };

// The server side of one help session: it admits at most one helper, after `approval`
// agrees, then serves frames and takes input from that helper until it stops. It stops
// itself 15 minutes after it was made, when its helper is quiet for 25 seconds, or on
// /leave; the owner learns of it through `onStop`, which runs exactly once, with no lock
// held, on the thread that stopped it (the runtime's io thread when it stopped itself).
//
// The last reference may be dropped on any thread, inside the host's own callbacks too:
// a callback that runs keeps the host alive until it returns, and dropping it stops it.
class host : public std::enable_shared_from_this<host> {
 public:
  ~host();
  host(const host&) = delete;
  host& operator=(const host&) = delete;

  [[nodiscard]] const Invite& invite() const { return invite_; }
  [[nodiscard]] bool control() const { return control_; }
  // The admitted helper's address and token; empty until one is admitted.
  [[nodiscard]] std::string peer() const;
  [[nodiscard]] std::string session() const;
  // After this time neither the invite nor the session token is accepted.
  [[nodiscard]] Clock::time_point deadline() const;
  // Moves the deadline earlier (never later).
  void expireAt(Clock::time_point when);
  // Whether the host has stopped; it never starts again.
  [[nodiscard]] bool closed() const;
  // Expires and stops the host unless a helper holds a session; gives whether it did.
  // One step under the lock, so a helper admitted at the same moment keeps its session.
  bool stopUnjoined();

  // Ends the host; only the first call has an effect, and its `why` is what `ended`
  // reports. Any thread. Returns once the host's connections are gone (at once on the
  // runtime's io thread, which cannot wait).
  void stop(HostEnd why = HostEnd::stoppedHere) { stopFor(why); }
  // Why the host stopped; `running` until it has.
  [[nodiscard]] HostEnd ended() const;
  // Whether a helper was admitted and got its session token, now or before the host stopped.
  [[nodiscard]] bool joined() const;
  // Runs `joined` once, when a helper is admitted: with no lock held, on the request's
  // thread, just before the helper gets its answer, so that the owner knows of the helper
  // before its first frame. Before any helper can join.
  void onJoined(std::function<void()> joined);

  // What this host offers our viewer beyond the plain protocol; it goes out with every
  // join and frame answer, so a change reaches the viewer with its next frame.
  [[nodiscard]] WireList offers() const;
  // Takes pointing events from now on, also in a view-only session, and offers them
  // ("point"). Before the helper joins, so that the join answer offers it already.
  void offerPointing(pointFunction point);
  // Lets our viewer choose which of this pc's monitors it sees and controls, from the list
  // `monitors` gives at each frame and input ("monitors"). Before the helper joins.
  void offerMonitors(monitorsFunction monitors);
  // This program's own windows on this pc (own_layer.h): what lies within them is never
  // sent anew, and our viewer is told that the person here is shown a frame
  // ("presence"). Before the helper joins.
  void keepOwnLayer(std::shared_ptr<const OwnLayer> layer);
  // Lets our viewer draw this pc's pointer itself (pointer_place.h): a frame request that
  // asks for it gets a picture without the pointer, its place with every answer and its
  // shape at GET /pointer/<id>. Before the helper joins.
  void sharePointer(PointerSource pointer);
  // The monitor of the last frame sent; none while the helper sees the primary screen as
  // a plain viewer does.
  [[nodiscard]] std::optional<MonitorArea> seenMonitor() const;

  // The one handler of the host's server, for every method and path.
  ServerResponse handle(ServerRequest& request);

 private:
  friend Result<std::shared_ptr<host>> newHost(const std::string&, bool, approval, captureFunction, inputFunction,
                                               std::function<void()>, HostTimings);
  host() = default;
  ServerResponse join(ServerRequest& request, const std::string& token);
  ServerResponse frame(ServerRequest& request, const std::string& token);
  ServerResponse input(ServerRequest& request, const std::string& token);
  // GET /pointer/<id>: the body of a shape that a frame answer named.
  ServerResponse pointerShape(const ServerRequest& request);
  // A JSON array of direct events from our viewer, checked whole before any is carried out.
  ServerResponse batch(ServerRequest& request, const std::string& token);
  // Carries out one event that was checked, and notes what it holds. The caller holds `mu_`.
  Status injectLocked(const event& e, const std::optional<MonitorArea>& monitor);
  // Lets go of every button and key the helper still holds, newest first. The caller
  // holds `mu_`.
  void releaseAllLocked();
  // Takes `events` from the rate, or says that they exceed it. The caller holds `mu_`.
  bool withinRateLocked(std::size_t events);
  // While the helper holds something: lets go of it once the helper has been quiet for
  // `heldQuietLimit`.
  void armHeldWatch(std::chrono::steady_clock::duration after);
  ServerResponse point(const event& e, const std::string& token);
  // The monitors as they are now; empty unless monitors are offered. No lock held.
  MonitorList monitorsNow() const;
  // `offers` for a caller that holds `mu_`, with the monitors just read.
  WireList offersLocked(const MonitorList& monitors) const;
  // Adds the offer list to an answer (nothing when the list is empty, or when it is the one
  // the viewer names by `heldTag`). The caller holds `mu_`.
  void offerIn(ServerResponse& response, const MonitorList& monitors, std::string_view heldTag = {}) const;
  // Whether `token` is the live session token. The caller holds `mu_`.
  bool authenticated(const std::string& token) const;
  // The monitor an event's fractions belong to, from `monitors` as read for it: none for
  // the primary as a plain viewer means. Refused when the event names a monitor that is
  // gone, or one that is no longer the monitor at that place of the list when the helper
  // got its last picture (monitors plugged in or rearranged since): the click would land
  // on another screen than the one the helper aimed at. The caller holds `mu_`.
  std::expected<std::optional<MonitorArea>, ServerResponse> eventMonitor(const event& e,
                                                                        const MonitorList& monitors) const;
  // `stop` with the reason that `ended` reports; only the first call counts.
  void stopFor(HostEnd why);
  // Every `watchdogTick`: stops the host when its admitted helper has been quiet too long.
  void armWatchdog();

  mutable std::mutex mu_;
  Invite invite_;
  std::string session_;      // guarded
  std::string peer_;         // guarded
  Clock::time_point seen_;   // guarded
  bool pending_ = false;     // guarded
  bool joined_ = false;      // guarded: a helper got a session token, ever
  std::function<void()> onJoined_;  // guarded
  bool closed_ = false;      // guarded
  HostEnd ended_ = HostEnd::running;  // guarded
  bool control_ = false;
  Clock::time_point deadline_;  // guarded
  std::unique_ptr<HttpsServer> server_;  // set before serving starts
  Context ctx_;
  approval request_;
  captureFunction capture_;
  inputFunction input_;
  std::function<void()> onStop_;
  pointFunction point_;            // guarded
  Clock::time_point lastPoint_{};  // guarded: when the last shown pointing event came
  monitorsFunction monitors_;      // guarded
  std::shared_ptr<const OwnLayer> ownLayer_;  // guarded
  std::shared_ptr<PointerTracker> pointer_;  // guarded: empty unless shared
  std::optional<MonitorArea> seenMonitor_;  // guarded: the monitor of the last frame
  // guarded: the list as the helper last learnt it with a picture (or with the join)
  MonitorList framedMonitors_;
  // Taken while a frame is made and sent; shared with the reply that releases it.
  std::shared_ptr<std::atomic_flag> frameSlot_ = std::make_shared<std::atomic_flag>();
  // guarded: ends the wait of the frame request being held, so that a second request or a
  // leave ends it at once; a stop ends it through `ctx_`.
  Context holding_;
  // When the last frame answer that carried a change was made; read and written only by
  // the request that holds the frame slot.
  Clock::time_point lastChangeSent_{};
  // The pointer's place in the last answer that carried one; read and written only by the
  // request that holds the frame slot.
  PointerPlace lastPlaceSent_{};
  // Which rows the next look at a still screen takes; used only by the request that holds
  // the frame slot.
  StillLook stillLook_;
  // The tag of the frame the last look found the screen still at, unless a change or a
  // whole look since says otherwise; used only by the request that holds the frame slot.
  std::string stillTag_;
  // The frames last sent to the helper; freed when the host stops.
  FrameHistory frames_;
  HostTimings timings_;
  PressedInput pressed_;                  // guarded: what the helper's events hold down
  std::optional<MonitorArea> heldPlace_;  // guarded: the monitor of the pointer's last place
  bool heldWatched_ = false;              // guarded: heldWatch_ runs
  double rateBudget_ = 0;                 // guarded: direct events that may come at once
  Clock::time_point rateAt_{};            // guarded: when rateBudget_ was last topped up
  RuntimeTimer heldWatch_;
  RuntimeTimer endTimer_;
  RuntimeTimer watchdog_;
};

// Starts a host on bindIP (an allowed local IPv4 address) at a port the system picks.
Result<std::shared_ptr<host>> newHost(const std::string& bindIP, bool control, approval request,
                                      captureFunction capture, inputFunction input, std::function<void()> onStop,
                                      HostTimings timings = {});

}  // namespace kolibrant
