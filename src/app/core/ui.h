#pragma once

// What every screen and flow works on: the UI state and the means to reach the window.
// Lives on the UI thread inside the application. Background tasks never touch it; they
// hold the queue and post closures, which the UI thread runs while the application lives.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/core/ports.h"
#include "app/core/state.h"
#include "app/core/tasks.h"
#include "app/core/ui_queue.h"

namespace kolibrant::app {

struct Ui {
  Ui(Controls& controls, Window& window, int dpi, LocalScreen screen, AppTimings timings,
     startupFunction configureStartup = {});

  UiState state;
  Controls& controls;
  Window& window;
  const int dpi;
  const LocalScreen local;
  const AppTimings timings;
  const startupFunction configureStartup;
  std::shared_ptr<UiQueue> queue;
  Tasks tasks;
  bool controlsCreated = false;
  std::vector<int> createdIds;  // every child control, in creation order
  std::map<int, Role> roles;    // what each child control is to a screen reader
  // What screen readers were last told: the status line and the question.
  std::string announcedStatus;
  std::weak_ptr<const question> announcedQuestion;
  // True while a one-time session screen shows. Shared with the permanent host's
  // callbacks, which read it on their own threads and may outlive this object.
  const std::shared_ptr<std::atomic<bool>> sessionBusy = std::make_shared<std::atomic<bool>>(false);

  // Units to pixels.
  [[nodiscard]] int scale(int units) const { return (units * dpi + 48) / 96; }
  // Draws the window anew and tells screen readers what changed (core/app.cpp).
  void repaint();
};

}  // namespace kolibrant::app
