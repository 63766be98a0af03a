#pragma once

// The UI state: owned by the application on the UI thread and changed only there.
// Background tasks change it only through closures that the UI thread runs.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ids.h"
#include "app/core/ports.h"
#include "app/core/waiting.h"
#include "base/context.h"
#include "session/host.h"
#include "session/pressed.h"
#include "session/viewer.h"
#include "trust/device_data.h"
#include "trust/permanent_host.h"

namespace kolibrant::app {

// Every duration of the application's own flows, with the product's values; tests
// shorten them. The host's and the viewer's own limits travel with them.
struct AppTimings {
  // The frame loop's pause after an answer: after every one from a plain host, and the
  // most our host waits for, after answers without a change, doubling from `firstPause`.
  std::chrono::milliseconds framePause{200};
  std::chrono::milliseconds firstPause{25};
  // The least pause after any answer of our host, whatever cost it reports: each changed
  // answer costs this side a copy and a conversion of the whole picture (16 MB at 1080p),
  // and a host that reports no cost (a foreign or faulty one) must not get requests back
  // to back.
  std::chrono::milliseconds leastPause{20};
  // How long after an input, or a change in a burst of them, the pause stays at
  // `firstPause` before it grows.
  std::chrono::milliseconds quickAfterChange{1000};
  HostTimings host{};
  ViewerTimings viewer{};
  // Permanent access: the service's own limits, its fixed port (0 lets the system pick),
  // the pause before a failed or ended service is started again, and the limit of a
  // saved pc's status check.
  PermanentTimings permanent{};
  std::uint16_t permanentPort = kolibrant::permanentPort;
  std::chrono::milliseconds permanentRetry{std::chrono::seconds(10)};
  std::chrono::milliseconds statusCheck{std::chrono::seconds(5)};
};

// A yes/no question to the local user. `ctx` ends when the question is void.
struct question {
  std::string peer;
  std::shared_ptr<AnswerSlot> response = std::make_shared<AnswerSlot>();
  Context ctx;
};

// The cell through which a host's own callbacks find the host: filled right after
// `newHost` returns, so a callback that runs earlier finds it empty. Weak, so that the
// host does not own itself through its callbacks.
struct HostCell {
  std::weak_ptr<host> shared;
};

// One outgoing connection attempt and, once joined, its viewing session. Its identity
// tells a current result from a stale one.
struct ConnectAttempt {
  Context ctx = Context::background().withCancel();
};

// The session that a helper holds on this pc now, one-time or permanent (from its
// admission; the presence frame shows it once its helper has joined): what the history
// records when it starts and completes when it ends.
struct HelperOnThisPc {
  std::shared_ptr<host> session;
  std::string helper;  // one-time: the helper's address; permanent: the helper's name
  bool permanent = false;
  std::int64_t started = 0;  // seconds since 1970
};

// How the view screen shows the viewed pc: fitted into the window, at its real size
// (one pixel for one, with scroll bars where the window is smaller) or full screen.
enum class ViewMode { fit, real, full };

struct UiState {
  int clientWidth = 0;   // units
  int clientHeight = 0;  // units
  Screen screen = screenHome;
  std::string statusLine;
  std::vector<std::string> localAddresses;

  std::shared_ptr<host> activeHost;
  bool connected = false;
  std::shared_ptr<question> pendingQuestion;

  std::shared_ptr<ConnectAttempt> connectCtx;
  bool cancelConnect = false;  // whether `connectCtx` is still to be cancelled
  std::shared_ptr<viewer> activeViewer;
  std::shared_ptr<InputQueue> inputQueue;
  std::shared_ptr<const bitmap> lastFrame;
  std::string viewedPc;  // the viewed pc as its picture is named: its address or saved name
  rect frameRect;  // client pixels; all zero while no frame is drawn
  // The part of the client area where the picture shows: input outside it never reaches
  // the picture, even where `frameRect` (at real size) reaches further.
  rect frameClip;
  ViewMode viewMode = ViewMode::fit;
  ViewMode beforeFull = ViewMode::fit;  // where leaving full screen returns to
  point scroll;  // at real size: the picture's pixel at the top left corner of its area
  // The viewed pc's monitors in the monitor list (below 2: no choice, the list hidden),
  // and which of them `lastFrame` shows, as its host named it.
  std::size_t monitorCount = 0;
  std::optional<std::size_t> frameMonitor;
  // The other pc's pointer on `lastFrame`, from a host that sends it apart from the
  // picture; none while it is hidden or the picture has it drawn in.
  std::optional<PointerView> remotePointer;
  // The helper's own mouse and keyboard on the picture (one_time/hands.cpp): whether the
  // picture has the keyboard (after a click in it, with a host that takes direct
  // control), the mouse buttons whose press went to the picture (bit 0 left, 1 right,
  // 2 middle), and the first half of a surrogate pair typed.
  bool pictureKeyboard = false;
  unsigned heldButtons = 0;
  char16_t highSurrogate = 0;
  // Where the helper's mouse last was over the window, in client pixels: Windows repeats a
  // move at the same place (when a window under the pointer changes), and such a move
  // would take the shared pc's pointer back from the person there.
  std::optional<point> lastPointer;
  // The buttons and keys this side pressed on the viewed pc and has not let go of.
  PressedInput pressed;

  std::shared_ptr<vault> deviceVault;
  std::shared_ptr<permanentHost> permanent;

  // Permanent access. The two lists are the vault's as of the last refresh: row i of the
  // saved-pc list and of the helper list is element i.
  std::vector<savedDevice> savedList;
  std::vector<trustedHelper> helperList;
  std::string lastPermanentStatus;        // as the last tick saw it; empty without a service
  Clock::time_point nextPermanentTry{};   // no start of the service is tried before it
  Screen screenBeforeAsk = screenHome;    // where the owner's pairing question returns to

  std::optional<HelperOnThisPc> present;
  // The last sessions followed to their end, so that news of one that comes late does not
  // count it again.
  std::vector<std::weak_ptr<host>> followed;
  Presence shownPresence;  // as the window was last told
};

}  // namespace kolibrant::app
