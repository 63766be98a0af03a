#include "app/core/bitmap.h"
#include "app/one_time/flows.h"
#include "picture/shown_scale.h"
#include "session/event_batch.h"

namespace kolibrant::app {
namespace {

// Ends the viewed session with the error's text, if `remote` is still the one shown.
void endViewing(const std::shared_ptr<UiQueue>& queue, Ui* ui, const std::shared_ptr<viewer>& remote,
                const Error& error) {
  queue->put([ui, remote, error] {
    if (ui->state.activeViewer == remote) toHome(*ui, "Verbinding beëindigd. " + friendly(error));
  });
}

// Hands a changed picture to the UI and waits until the UI has taken it; false when
// the session ended first.
bool show(const std::shared_ptr<UiQueue>& queue, Ui* ui, const Context& ctx, const std::shared_ptr<viewer>& remote,
          Image image, std::optional<std::size_t> monitor, std::optional<PointerView> pointer) {
  auto picture = std::make_shared<const bitmap>(toBitmap(std::move(image)));
  Signal shown;
  queue->put([ui, remote, picture, monitor, pointer = std::move(pointer), shown]() mutable {
    if (ui->state.activeViewer == remote) {
      ui->state.lastFrame = picture;
      ui->state.frameMonitor = monitor;
      ui->state.remotePointer = std::move(pointer);
      ui->repaint();
    }
    shown.fire();
  });
  return shown.wait(ctx);
}

// Moves the pointer drawn over the picture the UI holds: no picture is converted.
void showPointer(const std::shared_ptr<UiQueue>& queue, Ui* ui, const std::shared_ptr<viewer>& remote,
                 std::optional<PointerView> pointer) {
  queue->put([ui, remote, pointer = std::move(pointer)]() mutable {
    if (ui->state.activeViewer != remote) return;
    ui->state.remotePointer = std::move(pointer);
    ui->repaint();
  });
}

// Fetches frames one at a time: the next request starts a pause (see FramePacer) after
// the UI has taken the previous frame, so frames never pile up on their way to the
// window. An unchanged screen reaches the UI not at all.
void frameLoop(const std::shared_ptr<UiQueue>& queue, Ui* ui, const Context& ctx, const std::shared_ptr<viewer>& remote,
               FramePacer pacer, const std::shared_ptr<Nudge>& inputAnswered) {
  // The monitor list as the UI last followed it: entries and the one asked for.
  std::pair<std::size_t, std::size_t> followed{0, 0};
  // The pointer as the UI last got it; no shape while none is drawn.
  PointerView pointerShown;
  while (!ctx.done()) {
    auto refreshed = remote->refresh(ctx);
    if (!refreshed) {
      if (!ctx.done()) endViewing(queue, ui, remote, refreshed.error());
      return;
    }
    const PointerView pointerNow = refreshed->pointer.value_or(PointerView{});
    if (refreshed->changed) {
      pointerShown = pointerNow;
      if (!show(queue, ui, ctx, remote, std::move(refreshed->picture), refreshed->monitor, refreshed->pointer)) return;
    } else if (!(pointerNow == pointerShown)) {
      pointerShown = pointerNow;
      showPointer(queue, ui, remote, refreshed->pointer);
    }
    // A list that changes with an unchanged picture is followed all the same.
    if (const std::pair now{remote->monitors().size(), remote->chosenMonitor()}; now != followed) {
      followed = now;
      queue->put([ui, remote] { followMonitors(*ui, remote); });
    }
    const auto taken = Clock::now();
    auto next = taken + pacer.afterAnswer(refreshed->share, refreshed->hostCost, taken, refreshed->held);
    for (;;) {
      auto woken = inputAnswered->waitUntil(ctx, next);
      if (woken == Nudge::Woken::done) return;
      if (woken == Nudge::Woken::elapsed) break;
      if (auto shorter = pacer.afterInput(Clock::now())) next = std::min(next, taken + *shorter);
    }
  }
}

// Sends the queued input in order: to a host that takes direct control, all that waits
// (up to a batch) in one request; to any other, one event at a time. A failed request's
// events are lost; the session goes on.
void inputSender(const std::shared_ptr<UiQueue>& queue, Ui* ui, const Context& ctx,
                 const std::shared_ptr<viewer>& remote, const std::shared_ptr<InputQueue>& inputs,
                 const std::shared_ptr<Nudge>& inputAnswered) {
  while (!ctx.done()) {
    const bool batches = remote->control() && remote->offered(handsOffer);
    const auto events = inputs->takeUpTo(ctx, batches ? maxBatchEvents : 1);
    if (events.empty()) continue;
    Status sent;
    if (batches) {
      sent = remote->sendBatch(ctx, events);
    } else {
      const event& next = events.front();
      std::optional<std::size_t> monitor;
      if (next.Monitor) monitor = static_cast<std::size_t>(*next.Monitor);
      sent = remote->send(ctx, next.Kind, next.Text, next.X, next.Y, monitor);
    }
    if (sent) inputAnswered->poke();
    if (sent || ctx.done()) continue;
    queue->put([ui, remote, error = sent.error()] {
      if (ui->state.activeViewer != remote) return;
      ui->state.statusLine = friendly(error);
      ui->repaint();
    });
  }
}

}  // namespace

event onShownMonitor(const UiState& s, event e) {
  if (s.frameMonitor) e.Monitor = static_cast<std::int64_t>(*s.frameMonitor);
  return e;
}

Clock::duration FramePacer::afterAnswer(double changed, std::optional<std::chrono::microseconds> hostCost,
                                        Clock::time_point now, bool held) {
  hostCost_ = hostCost;
  if (!hostCost) return pause_;
  hostCost_ = std::max<std::chrono::microseconds>(*hostCost, least_);
  if (held && changed <= 0) return *hostCost_;
  if (changed > 0) {
    if (changed >= largeChange || (lastActivity_ && now - *lastActivity_ < quickFor_ / 2)) quickUntil_ = now + quickFor_;
    lastActivity_ = now;
    unchanged_ = 0;
    return *hostCost_;
  }
  Clock::duration step = std::max(firstPause_, std::chrono::milliseconds(1));
  const bool quick = quickUntil_ && now < *quickUntil_;
  for (int i = 0; !quick && i < unchanged_ && step < pause_; ++i) step *= 2;
  if (!quick && step < pause_) ++unchanged_;
  return std::max<Clock::duration>(*hostCost_, std::min<Clock::duration>(step, pause_));
}

std::optional<Clock::duration> FramePacer::afterInput(Clock::time_point now) {
  if (!hostCost_) return std::nullopt;
  lastActivity_ = now;
  quickUntil_ = now + quickFor_;
  unchanged_ = 0;
  return *hostCost_;
}

void runViewer(Ui& ui, const Context& ctx, std::shared_ptr<viewer> remote, std::shared_ptr<InputQueue> inputs) {
  Ui* self = &ui;
  // Either task failing leaves a session that no longer works: it ends with the reason.
  auto failed = [queue = ui.queue, self, remote](const Error& error) { endViewing(queue, self, remote, error); };
  auto inputAnswered = std::make_shared<Nudge>();
  ui.tasks.spawn(
      [queue = ui.queue, self, ctx, remote, inputs, inputAnswered] {
        inputSender(queue, self, ctx, remote, inputs, inputAnswered);
      },
      failed);
  ui.tasks.spawn(
      [queue = ui.queue, self, ctx, remote, inputAnswered,
       pacer = FramePacer(ui.timings.framePause, ui.timings.firstPause, ui.timings.quickAfterChange,
                          ui.timings.leastPause)] {
        frameLoop(queue, self, ctx, remote, pacer, inputAnswered);
      },
      failed);
}

void followDrawnSize(Ui& ui) {
  const UiState& s = ui.state;
  if (!s.activeViewer || !s.lastFrame) return;
  const rect r = s.frameRect;
  if (!s.activeViewer->showAt(shownFraction(s.lastFrame->w, s.lastFrame->h, r.R - r.L, r.B - r.T))) return;
  // A request held over a still screen would keep the smaller picture until the hold is up.
  const Context ctx = s.connectCtx ? s.connectCtx->ctx : Context::background();
  ui.tasks.spawn([remote = s.activeViewer, ctx] { (void)remote->wake(ctx); });
}

void queue(Ui& ui, std::string_view kind, std::string_view text, double x, double y) {
  const UiState& s = ui.state;
  if (!s.activeViewer || !s.activeViewer->control() || !s.inputQueue) return;
  if (!s.inputQueue->tryPut(onShownMonitor(s, event{std::string(kind), x, y, std::string(text)}))) {
    ui.state.statusLine = "Bediening is bezet. Probeer opnieuw.";
    ui.repaint();
  }
}

void screenInput(Ui& ui, std::string_view kind, int x, int y) {
  if (ui.state.screen != screenView) return;
  const auto spot = pictureSpot(ui.state, x, y);
  if (!spot || !spot->inside) return;
  if (kind == "click") pointAt(ui, spot->x, spot->y);
  queue(ui, kind, "", spot->x, spot->y);
}

void pointAt(Ui& ui, double x, double y) {
  const UiState& s = ui.state;
  // Only to a host that offered it: a plain host would refuse an unknown kind.
  if (!s.activeViewer || s.activeViewer->control() || !s.activeViewer->offered(pointKind) || !s.inputQueue) return;
  // Pointing is a courtesy: when the queue is full the spot is simply not shown.
  (void)s.inputQueue->tryPut(onShownMonitor(s, event{std::string(pointKind), x, y, ""}));
}

}  // namespace kolibrant::app
