#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/crypto.h"
#include "base/error.h"
#include "net/https_server.h"
#include "session/host.h"
#include "trust/device_data.h"
#include "trust/permanent_wire.h"
#include "trust/unjoined_timer.h"
#include "trust/vault.h"


namespace kolibrant {

inline constexpr std::uint16_t permanentPort = 44993;

// Every duration of the permanent-access service; tests shorten them.
struct PermanentTimings {
  std::chrono::milliseconds pairValidity = std::chrono::minutes(15);
  std::chrono::milliseconds question = std::chrono::seconds(40);
  std::chrono::milliseconds unjoined = std::chrono::seconds(30);
  // The reply limit of 50 seconds covers the 40-second question.
  ServerLimits server{.headerTimeout = std::chrono::seconds(4),
                      .requestTimeout = std::chrono::seconds(8),
                      .writeTimeout = std::chrono::seconds(50),
                      .idleTimeout = std::chrono::seconds(12),
                      .headerLimit = 8192,
                      // Only /pair has a body worth reading, and only its first 1024 bytes.
                      .bodyPrefix = [](std::string_view path) -> std::size_t {
                        return path == "/pair" ? pairBodyLimit : 0;
                      }};
  HostTimings session{};
};

// Whether something else (a one-time session) keeps this pc busy: false refuses every
// new permanent session.
using availableFunction = std::function<bool()>;

// The service that lets paired helpers in without a new confirmation: it pairs a helper
// once, with the owner's yes, and then starts a one-time session host for each admitted
// request. It knows at most one running permanent session at a time.
//
// Lock order: this host's lock, then the vault's, then a session host's. `ask` is always
// called with no lock held, and so is slow work (a session host's certificate, a write of
// the vault), so status queries and other requests go on meanwhile.
// No session host is stopped or dropped under this host's lock, and cancelling its
// context happens outside it, so callbacks may call `status`, `active` and `closed`.
//
// The last reference may be dropped on any thread, inside the service's own callbacks
// too: a request that runs keeps the service alive until it returns; dropping it closes it.
class permanentHost : public std::enable_shared_from_this<permanentHost> {
 public:
  ~permanentHost();
  permanentHost(const permanentHost&) = delete;
  permanentHost& operator=(const permanentHost&) = delete;

  // The listener's address and port as the system reports them.
  [[nodiscard]] const std::string& address() const { return address_; }

  // The one HTTP handler of the service.
  ServerResponse handle(ServerRequest& request);

  // "Vaste toegang gestopt", "Verbonden met " and the helper's name, or "Bereikbaar voor
  // gekoppelde helpers".
  [[nodiscard]] std::string status() const;
  // The running permanent session's host and its helper's name; both empty while none
  // runs (the host stays usable after it stops, to ask why it did).
  struct session {
    std::shared_ptr<host> running;
    std::string helper;
  };
  [[nodiscard]] session current() const;
  // Whether a permanent session is running; `activeLocked` with the lock already held.
  [[nodiscard]] bool active() const;
  [[nodiscard]] bool activeLocked() const;
  // Ends the running permanent session; its helper stays paired.
  void stopSession();
  // Tells `news` of each permanent session, with its host and its helper's name: when it is
  // admitted, when its helper joins and when it ends. With no lock held, on the thread
  // where that happened. Sessions admitted before the call are not told of.
  using sessionFunction = std::function<void(const std::shared_ptr<host>& session, const std::string& helper)>;
  void onSession(sessionFunction news);
  // Ends the service and its session for good; an open pairing question ends at once.
  // Returns once the service's connections are gone (at once on the runtime's io thread).
  void close();
  // Whether the service has ended, by `close` or by itself (its address went away); a
  // closed service never reopens, the application makes a new one.
  [[nodiscard]] bool closed() const;

  // Issues a pairing code for one helper with the given right; any earlier code stops
  // working at once.
  Result<std::string> newPair(bool control);
  // Removes every helper with this ID and ends its running session.
  Status revoke(const std::string& id);

 private:
  friend Result<std::shared_ptr<permanentHost>> newPermanent(std::shared_ptr<vault>, const std::string&,
                                                             std::uint16_t, approval, captureFunction, inputFunction,
                                                             availableFunction, PermanentTimings, pointFunction,
                                                             monitorsFunction, std::shared_ptr<const OwnLayer>,
                                                             PointerSource);
  permanentHost() = default;

  struct admission {
    trustedHelper helper;
    std::string token;  // the new access token of a pairing; empty for /connect
    std::string key;    // the pairing code's key that the pairing used; empty for /connect
  };
  using Refusal = ServerResponse;

  // Takes `lock` again and clears `flag` on every way out of a stretch that ran without it.
  struct Relock {
    std::unique_lock<std::mutex>& lock;
    bool& flag;
    ~Relock() {
      if (!lock.owns_lock()) lock.lock();
      flag = false;
    }
  };

  // The pairing steps: key test, body, busy test, the owner's question and the re-check.
  // Entered and left with `lock` held; released only while the owner is asked.
  std::expected<admission, Refusal> pair(std::unique_lock<std::mutex>& lock, ServerRequest& request,
                                         const std::string& key);
  // The paired helper whose token digest matches. The caller holds `mu_`.
  std::expected<admission, Refusal> lookup(const std::string& token) const;
  // Whether the helper is still stored. The caller holds `mu_`.
  bool stillPaired(const trustedHelper& helper) const;
  // Removes a stored pairing that was never delivered. Called without `mu_`.
  void forget(const trustedHelper& helper);
  // What a request leaves to be done once the lock is released: session hosts to stop and
  // drop, and news of an admitted session.
  struct AfterUnlock {
    std::vector<std::shared_ptr<host>> ended;
    std::function<void()> news;
    ~AfterUnlock() {
      for (auto& h : ended) h->stop();
      if (news) news();
    }
  };
  // Starts the session host for an admitted request and writes the reply. Entered and
  // left with `lock` held; released while the session host is made and a pairing is
  // stored. A pairing that can no longer be delivered (the service closed, the helper went
  // away) is removed from the vault again. Session hosts that are to end go into `after`,
  // for the caller to stop and drop after releasing it, and so does the news of a session.
  ServerResponse admit(std::unique_lock<std::mutex>& lock, ServerRequest& request, const admission& admitted,
                       AfterUnlock& after);
  bool availableLocked() const { return !available_ || available_(); }
  // Whether a new permanent session cannot start now: one runs or is being started, or
  // the pc is busy otherwise. The caller holds `mu_`.
  bool busyLocked() const { return activeLocked() || starting_ || !availableLocked(); }

  mutable std::mutex mu_;
  std::shared_ptr<vault> vault_;
  std::unique_ptr<HttpsServer> server_;  // set before serving starts
  Context ctx_;
  std::string address_;
  Sha256 fp_{};
  std::string pairKey_;            // guarded
  Clock::time_point pairUntil_;    // guarded
  bool pairControl_ = false;       // guarded
  bool pending_ = false;           // guarded
  bool starting_ = false;          // guarded: an admitted request is making its session
  bool closed_ = false;            // guarded
  std::shared_ptr<host> current_;  // guarded
  std::string currentHelper_;      // guarded
  std::string currentID_;          // guarded
  std::unique_ptr<unjoinedTimer> currentTimer_;  // guarded
  sessionFunction news_;                         // guarded
  approval ask_;
  captureFunction capture_;
  inputFunction input_;
  availableFunction available_;
  pointFunction point_;  // set before serving; empty: sessions offer no pointing
  monitorsFunction monitors_;  // set before serving; empty: sessions offer no monitors
  std::shared_ptr<const OwnLayer> ownLayer_;  // set before serving; empty: none kept out
  PointerSource pointer_;      // set before serving; empty: sessions draw the pointer in
  PermanentTimings timings_;
};

// Starts the service on bindIP:port (port 0: the system picks) with the device
// certificate of the vault. Refuses an address that is not a local IPv4 address and a
// vault with permanent access switched off. With `point`, every session offers pointing
// (see host::offerPointing); with `monitors`, the choice of a monitor (host::offerMonitors);
// with `ownLayer`, this program's own windows are kept out of the picture (host::keepOwnLayer);
// with `pointer`, the pointer apart from the picture (host::sharePointer).
Result<std::shared_ptr<permanentHost>> newPermanent(std::shared_ptr<vault> deviceVault, const std::string& bindIP,
                                                    std::uint16_t port, approval ask, captureFunction capture,
                                                    inputFunction input, availableFunction available,
                                                    PermanentTimings timings = {}, pointFunction point = {},
                                                    monitorsFunction monitors = {},
                                                    std::shared_ptr<const OwnLayer> ownLayer = {},
                                                    PointerSource pointer = {});

}  // namespace kolibrant
