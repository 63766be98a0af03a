/*
 * Forwards the window system's calls to the functions of the screens and flows, which work on one
 * shared Ui holding the state, the ports, the background tasks and the closure queue. Background
 * work comes back through that queue, one closure per runQueued, while tick drives what changes
 * with time. Ending has a fixed order: close ends the sessions, the queue shuts, the tasks finish,
 * and only then are the host and the pending question dropped.
 */
#include "app/core/app.h"

#include <thread>

#include "app/core/ui.h"
#include "app/look/accessible.h"
#include "app/look/screens.h"
#include "app/one_time/flows.h"
#include "app/presence/presence.h"
#include "app/remembered/remembered.h"
#include "trust/permanent_host.h"

namespace kolibrant::app {

// A density below 72 becomes 96, so 0 gives 96 and 72 stays, which also keeps the divisions in
// clientSize away from zero. The queue is given the constructing thread's id as that of the UI
// thread, so construct this there.
Ui::Ui(Controls& controls, Window& window, int dpi, LocalScreen screen, AppTimings timings,
       startupFunction configureStartup)
    : controls(controls),
      window(window),
      dpi(dpi < 72 ? 96 : dpi),
      local(std::move(screen)),
      timings(timings),
      configureStartup(std::move(configureStartup)),
      queue(std::make_shared<UiQueue>([&window] { window.wake(); }, std::this_thread::get_id())) {}

void Ui::repaint() {
  window.invalidate();
  announceChanges(*this);  // what a screen reader must hear of the change
}

Application::Application(Controls& controls, Window& window, std::shared_ptr<vault> deviceVault, int dpi,
                         std::vector<std::string> localAddresses, LocalScreen screen, AppTimings timings,
                         startupFunction configureStartup)
    : ui_(std::make_unique<Ui>(controls, window, dpi, std::move(screen), timings, std::move(configureStartup))) {
  UiState& s = ui_->state;
  s.deviceVault = std::move(deviceVault);
  s.localAddresses = std::move(localAddresses);
  // Tests the member, since the parameter has been moved from by now.
  s.statusLine = s.localAddresses.empty() ? "Vul links het lokale IPv4-adres van deze pc in om hulp te ontvangen."
                                          : "De verbinding werkt via je lokale netwerk of VPN.";
}

Application::~Application() {
  close();
  // Closures still queued never run; a task waiting for room is released.
  ui_->queue->close();
  // The queue must be closed before this wait: this thread runs no more closures, so a task
  // waiting for room would never finish. Tasks may hold a plain pointer to the Ui, so they must
  // end before it is destroyed.
  ui_->tasks.waitAll();
  // Dropped here, after every task, so that no host is torn down while a task still
  // posts to it.
  ui_->state.activeHost = nullptr;
  ui_->state.pendingQuestion = nullptr;
}

void Application::createControls() {
  app::createControls(*ui_);
}

void Application::clientSize(int widthPixels, int heightPixels) {
  // Whole-number division drops the remainder: at 120 dpi, 1001 pixels become 800 units.
  ui_->state.clientWidth = widthPixels * 96 / ui_->dpi;
  ui_->state.clientHeight = heightPixels * 96 / ui_->dpi;
  layout();
}

void Application::layout() { app::layout(*ui_); }

bool Application::paintable() const {
  return ui_->controlsCreated && ui_->state.clientWidth > 0 && ui_->state.clientHeight > 0;
}

void Application::paint(Canvas& canvas) { app::paint(*ui_, canvas); }

void Application::action(int id) { app::action(*ui_, id); }

void Application::screenInput(std::string_view kind, int x, int y) { app::screenInput(*ui_, kind, x, y); }

bool Application::pointerInput(PointerAction action, int x, int y, int data) {
  return app::pointerInput(*ui_, action, x, y, data);
}

bool Application::keyInput(bool down, std::uint16_t vk, bool extended) { return app::keyInput(*ui_, down, vk, extended); }

bool Application::charInput(char16_t unit) { return app::charInput(*ui_, unit); }

void Application::scrolled(int id, int position) { app::scrolled(*ui_, id, position); }

void Application::keyboardLost() { app::giveKeyboardBack(*ui_); }

bool Application::enterPressed(int focusedId) { return app::enterPressed(*ui_, focusedId); }

bool Application::escapePressed() { return app::escapePressed(*ui_); }

std::vector<AccessibleItem> Application::accessible() {
  if (!paintable()) return {};
  return accessibleItems(*ui_);
}

Status Application::startPermanent() {
  auto started = app::startPermanent(*ui_);
  if (!started) {
    ui_->state.statusLine = "Vaste toegang nog niet bereikbaar. Controleer het netwerkadres.";
    // The tick would replace this hint with the same news in fewer words.
    ui_->state.lastPermanentStatus = permanentStatus(*ui_);
    ui_->repaint();
  }
  return started;
}

void Application::savedSelectionChanged() { selectSaved(*ui_); }

void Application::monitorChosen() { chooseMonitor(*ui_); }

void Application::tick() {
  rememberedTick(*ui_);
  shareTick(*ui_);
  followPresence(*ui_);  // also the bar's countdown
}

void Application::runQueued() {
  // The window is woken once per closure, so one is taken per message; an empty queue leaves
  // nothing to run.
  if (auto closure = ui_->queue->take()) closure();
}

// Runs on WM_CLOSE and again from the destructor, so the steps test what is left to end.
// activeHost is not cleared here, so a second call can stop it again.
void Application::close() {
  UiState& s = ui_->state;
  if (s.permanent) {
    s.permanent->close();
    s.permanent = nullptr;
  }
  if (s.cancelConnect) {
    // connectUsing sets connectCtx together with cancelConnect, so the pointer is there. The same
    // context is handed to runViewer, so cancelling reaches a joined session as well as a pending
    // attempt.
    s.connectCtx->ctx.cancel();
    s.cancelConnect = false;
  }
  if (s.activeHost) s.activeHost->stop();
  if (auto remote = std::move(s.activeViewer)) leaveInBackground(ui_->tasks, std::move(remote), lastInput(s));
  s.activeViewer = nullptr;
  s.connected = false;
  followPresence(*ui_);  // records the session that closing ended and takes the frame away
}

void Application::post(std::function<void()> closure) { ui_->queue->put(std::move(closure)); }

int Application::scale(int units) const { return ui_->scale(units); }

int Application::dpi() const { return ui_->dpi; }

const UiState& Application::state() const { return ui_->state; }

bool Application::sessionBusy() const { return *ui_->sessionBusy; }

}  // namespace kolibrant::app
