#pragma once

// The flows behind the buttons of the home and session screens. Each runs on the UI
// thread with the state it works on; their background tasks reach the UI only through
// the queue. One file per flow: share.cpp, connect.cpp, viewing.cpp and home.cpp here,
// core/action.cpp.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/ui.h"
#include "base/error.h"
#include "session/viewer.h"

namespace kolibrant::app {

// The Dutch text shown for an error of a session, a connection or a host's start.
std::string friendly(const Error& error);

// Ends whatever runs (outgoing connection, shared session, viewed session) and shows the
// home screen with `text`.
void toHome(Ui& ui, const std::string& text);
// Tells a viewed pc that this pc leaves, after sending it `last` to a host that takes
// direct control (see `lastInput`). The leave waits for the other pc's answer (up to its
// own limit), so it runs as a task, which the application's end waits for.
void leaveInBackground(const Tasks& tasks, std::shared_ptr<viewer> remote, std::vector<event> last = {});
// What a viewed session that ends still owes its host, in order: the input that waits to
// be sent, then the releases of everything held. Empties both.
std::vector<event> lastInput(UiState& s);

// Sharing this pc.
void beginShare(Ui& ui);
// The approval callback of a shared session, on the host's request task: shows the
// question through the queue if `cell` is still the shared session's, waits for the
// answer or for `ctx` to end (no), and withdraws the question again.
bool approveRequest(const std::shared_ptr<UiQueue>& queue, Ui* ui, const std::shared_ptr<HostCell>& cell,
                    const Context& ctx, const std::string& peer);
// The share screen's part of the one-second tick: notices the helper joining.
void shareTick(Ui& ui);
// Toestaan (`allow` true) or Weigeren on the share screen while a question waits.
void answerQuestion(Ui& ui, bool allow);

// Connecting to another pc with a session code.
void beginConnect(Ui& ui);
using connectFunction = std::function<Result<std::shared_ptr<viewer>>(const Context& ctx)>;
// Runs `connect` on a background task behind the waiting screen, then views the pc.
void connectUsing(Ui& ui, connectFunction connect, const std::string& waitingText);

// When the frame loop asks for the next frame, counted from the moment the UI took the
// last answer's picture (or learnt that nothing changed).
//
// A host that reports no cost of its answers gets the same pause after every answer,
// input or not, as every peer always did. Our host reports its cost (Server-Timing), and
// then the pace follows the screen: after a change the next request leaves at once, as
// more tends to follow (a window dragged, text typed); for `quickFor` after an input, or
// after a change that follows the last change or input within half of that, the pause
// stays at `firstPause`, as interaction comes in bursts and a menu or a page takes a
// moment to appear; so it does after a large change (a sixteenth of the picture or more),
// as a window that opens, a page that loads or a list that scrolls rarely changes only
// once. A small lone change (a clock that ticks each second, such as the time left in the
// sharing pc's own presence bar, or a caret that blinks) does not keep the pace high:
// after it, and after the quick time, the pause doubles from `firstPause` back to the
// plain one, so a screen that stays still costs what it always did; an answered input
// event cuts the pause short, as its effect is about to show. Never sooner
// than the host's reported cost: its frame work then stays within half a core however
// fast the link and the viewer are; and never sooner than `least`, whatever it reports.
class FramePacer {
 public:
  FramePacer(std::chrono::milliseconds pause, std::chrono::milliseconds firstPause, std::chrono::milliseconds quickFor,
             std::chrono::milliseconds least)
      : pause_(pause), firstPause_(firstPause), quickFor_(quickFor), least_(least) {}
  // A change that covers this part of the picture or more keeps the pace quick.
  static constexpr double largeChange = 1.0 / 16;
  // The pause after an answer, taken at `now`, that drew `changed` of the picture anew
  // (0 when nothing changed, 1 for a whole frame). After an answer that the host `held`
  // until something changed or its wait was up, the host has done the waiting.
  Clock::duration afterAnswer(double changed, std::optional<std::chrono::microseconds> hostCost, Clock::time_point now,
                              bool held = false);
  // The pause from the same moment once an input event was answered at `now`; none when
  // input leaves the pause as it was.
  std::optional<Clock::duration> afterInput(Clock::time_point now);

 private:
  std::chrono::milliseconds pause_;
  std::chrono::milliseconds firstPause_;
  std::chrono::milliseconds quickFor_;
  std::chrono::milliseconds least_;
  std::optional<std::chrono::microseconds> hostCost_;  // of the last answer, at least `least_`
  std::optional<Clock::time_point> lastActivity_;      // the last change or answered input
  std::optional<Clock::time_point> quickUntil_;        // the pause stays short until then
  int unchanged_ = 0;  // answers without a change since the quick time ended
};

// How many input events wait for the sender at most: a plain host gets one request an
// event; direct control queues a key's down and up and a character each, so a fast typist
// on a slow link needs more room.
inline constexpr std::size_t plainQueueRoom = 24;
inline constexpr std::size_t directQueueRoom = 256;

// Starts the frame loop and the input sender of a joined viewer.
void runViewer(Ui& ui, const Context& ctx, std::shared_ptr<viewer> remote, std::shared_ptr<InputQueue> inputs);
// The event's fractions are of the picture on the screen: they belong to its monitor.
event onShownMonitor(const UiState& s, event e);
// Queues one input event for the viewed pc without waiting.
void queue(Ui& ui, std::string_view kind, std::string_view text, double x, double y);
// In a view-only session with a host that offers pointing: shows the other pc where
// (fractions 0..1) without clicking there.
void pointAt(Ui& ui, double x, double y);
// The monitor list of the viewing screen follows what `remote` last heard from its host:
// its entries, and the monitor the viewer asks for selected. Does nothing unless `remote`
// is the viewer shown.
void followMonitors(Ui& ui, const std::shared_ptr<viewer>& remote);
// The helper chose an entry of the monitor list: the next frames ask for that monitor.
void chooseMonitor(Ui& ui);
// The viewer asks for the picture at the size the window drew it last (`frameRect`), and
// for the sharp one at once when that grew past what the host sends.
void followDrawnSize(Ui& ui);
// Maps a client pixel through the drawn frame to fractions of the remote screen.
void screenInput(Ui& ui, std::string_view kind, int x, int y);

// Where a client pixel falls on the drawn picture: fractions 0..1 of the viewed screen,
// held to its edges for a pixel outside, and whether it is inside. None while no picture
// is drawn.
struct PictureSpot {
  double x = 0, y = 0;
  bool inside = false;
};
std::optional<PictureSpot> pictureSpot(const UiState& s, int x, int y);
// Whether the viewed pc takes the helper's own mouse and keys: a session that may
// control, with a host that offers it.
bool directControl(const UiState& s);
// The helper's mouse and keyboard, as `Application` takes them (one_time/hands.cpp).
bool pointerInput(Ui& ui, PointerAction action, int x, int y, int data);
bool keyInput(Ui& ui, bool down, std::uint16_t vk, bool extended);
bool charInput(Ui& ui, char16_t unit);
// The picture gives the keyboard back to the window's own controls, and lets go of what
// the helper held.
void giveKeyboardBack(Ui& ui);
// Queues the releases of every button and key this side holds on the viewed pc.
void releaseHeld(Ui& ui);
// "Speciale toetsen…": the menu of the keys the helper's own Windows keeps for itself.
void specialKeys(Ui& ui);

// The view screen's way of showing the picture (one_time/view_modes.cpp). A session
// begins in the way the helper chose last; its end leaves full screen.
void beginViewMode(Ui& ui);
void endViewMode(Ui& ui);
// "Ware grootte" / "Passend maken", and "Volledig scherm" (also F11; Esc leaves it).
void switchRealSize(Ui& ui);
void switchFullScreen(Ui& ui);
// A real-size scroll bar (`idScrollX`, `idScrollY`) moved to `position` pixels.
void scrolled(Ui& ui, int id, int position);

// A button's command.
void action(Ui& ui, int id);
// The Enter rule: true when Enter in the focused control became an action.
bool enterPressed(Ui& ui, int focusedId);
// Escape: "Terug" where the screen has it, else "Weigeren" while a question waits; true
// when it became an action.
bool escapePressed(Ui& ui);

}  // namespace kolibrant::app
