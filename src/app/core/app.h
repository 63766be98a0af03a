#pragma once

// The application: the UI state of the main window and the wiring between the window
// system's messages and the screens and flows. It lives on the UI thread (the thread that
// constructs it); every member runs there, except `post`, which any thread may call.
// The Windows program forwards its messages to it; tests drive it through recording
// ports.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ids.h"
#include "app/core/ports.h"
#include "app/core/state.h"
#include "base/error.h"
#include "session/host.h"

namespace kolibrant::app {

// This pc's screen and input, handed to every session host it starts.
struct LocalScreen {
  captureFunction capture;
  inputFunction input;
  // Shows where a helper points; empty where there is nothing to show it on, and then
  // no host offers pointing.
  pointFunction point;
  // This pc's monitors, for a helper to choose from; empty where the helper sees the
  // primary screen only.
  monitorsFunction monitors;
  // Where this program's own windows lie on this pc's screen, which the helper is not sent
  // anew (own_layer.h); empty where the window side keeps no such record.
  std::shared_ptr<OwnLayer> ownLayer;
  // This pc's pointer for a helper whose window draws it itself; empty where the pointer
  // can only be drawn into the picture.
  PointerSource mousePointer;
};

// Adds (true) or removes (false) this program from the programs started at logon. Empty
// where the platform has no such switch: every change then succeeds without effect.
using startupFunction = std::function<Status(bool enabled)>;

struct Ui;

// What the helper's mouse did over the main window.
enum class PointerAction { move, press, release, wheel };

class Application {
 public:
  // `controls` and `window` must outlive the application. `dpi` is the screen density
  // read at start (below 72 counts as 96). `localAddresses` come first in the address box
  // and decide the first status text. `deviceVault` may be null only where permanent
  // access is not used (it then acts as an empty record that cannot be changed).
  Application(Controls& controls, Window& window, std::shared_ptr<vault> deviceVault, int dpi,
              std::vector<std::string> localAddresses, LocalScreen screen, AppTimings timings = {},
              startupFunction configureStartup = {});
  // Stops what still runs (as `close`), drops queued closures and waits for the
  // background tasks, which end within the viewer's leave limit.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Once, after the main window exists: creates the child controls in their order.
  void createControls();
  // The client area in pixels (first size, WM_SIZE); converts to units and lays out.
  void clientSize(int widthPixels, int heightPixels);
  // Places and shows the controls of the current screen, hides the others, invalidates.
  void layout();
  // Whether WM_PAINT should paint at all: controls exist and the client area is not empty.
  [[nodiscard]] bool paintable() const;
  // Draws the whole client area of the current screen.
  void paint(Canvas& canvas);
  // A button's command (WM_COMMAND with a click).
  void action(int id);
  // A mouse release ("click", "right") or wheel turn ("up", "down") at a client pixel;
  // ignored unless the window shows a remote frame there.
  void screenInput(std::string_view kind, int x, int y);
  // The helper's mouse at a client pixel. `data` is the button of a press or release
  // (0 left, 1 right, 2 middle) or the wheel's delta (120 a notch, positive away from the
  // user). True when a press went to the picture: the window then keeps the mouse until
  // every button is up, so that a drag that leaves the picture goes on.
  bool pointerInput(PointerAction action, int x, int y, int data);
  // A key went down or up (a Windows virtual key; `extended` as bit 24 of the message
  // says). True when the key went to the picture or became an action of the view screen,
  // and must not reach the window's own controls or menu.
  bool keyInput(bool down, std::uint16_t vk, bool extended);
  // One UTF-16 unit of a typed character (WM_CHAR); true when taken for the picture.
  bool charInput(char16_t unit);
  // The main window lost the keyboard (WM_KILLFOCUS, WM_ACTIVATE inactive): the picture
  // gives the keyboard back and lets go of what the helper held down.
  void keyboardLost();
  // A scroll bar of the view screen (`idScrollX`, `idScrollY`) moved to `position`.
  void scrolled(int id, int position);
  // Enter pressed while control `focusedId` has the keyboard focus (0 for none): true
  // when the key became an action and must not be delivered.
  bool enterPressed(int focusedId);
  // Escape pressed: "Terug", or "Weigeren" on a question; true when it became an action.
  bool escapePressed();
  // What a screen reader is told the client area holds now (see `AccessibleItem`).
  [[nodiscard]] std::vector<AccessibleItem> accessible();
  // Once, after the window is first shown: starts the permanent-access service when the
  // device data says it is enabled. A failure shows its hint in the status line (the tick
  // tries again) and is returned.
  Status startPermanent();
  // The selection of the saved-pc list changed (CBN_SELCHANGE).
  void savedSelectionChanged();
  // The helper chose another monitor of the viewed pc (CBN_SELCHANGE of the monitor list).
  void monitorChosen();
  // The one-second timer.
  void tick();
  // msgRun: runs at most one queued closure.
  void runQueued();
  // WM_CLOSE, before the window is destroyed: cancels an outgoing connection, stops a
  // shared session and tells a viewed pc that this pc leaves (in the background).
  void close();

  // Hands a closure to the UI thread: queued (64 places; a background task waits for
  // room, the UI thread and the network runtime never wait) and the window woken once per
  // closure.
  // After the application has ended, closures are dropped.
  void post(std::function<void()> closure);

  // Units to pixels: (v * dpi + 48) / 96.
  [[nodiscard]] int scale(int units) const;
  [[nodiscard]] int dpi() const;
  [[nodiscard]] const UiState& state() const;
  // True while a one-time session screen shows; read from any thread.
  [[nodiscard]] bool sessionBusy() const;

 private:
  std::unique_ptr<Ui> ui_;
};

}  // namespace kolibrant::app
