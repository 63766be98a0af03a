#include "app/core/tasks.h"

#include <exception>
#include <new>
#include <thread>

namespace kolibrant::app {
namespace {

// What the user reads about a task that failed for want of memory or threads, or threw
// anything else; none of these comes from a flow's own errors, which are values.
Error describe(const std::exception_ptr& thrown, std::string_view otherwise) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    return Error("Te weinig geheugen vrij. Sluit andere programma's en probeer opnieuw.");
  } catch (...) {
    return Error(std::string(otherwise));
  }
}

void tell(const Tasks::Failed& failed, const Error& error) noexcept {
  if (!failed) return;
  try {
    failed(error);
  } catch (...) {
    // Nobody is left to tell; the task has ended either way.
  }
}

}  // namespace

Tasks::Tasks() : Tasks([](std::function<void()> body) { std::thread(std::move(body)).detach(); }) {}

Tasks::Tasks(Starter starter) : state_(std::make_shared<State>(std::move(starter))) {}

void Tasks::spawn(std::function<void()> task, Failed failed) const {
  {
    std::lock_guard lock(state_->mu);
    ++state_->running;
  }
  try {
    state_->starter([tasks = *this, task = std::move(task), failed]() mutable {
      try {
        task();
      } catch (...) {
        tell(failed, describe(std::current_exception(), "Er ging onverwacht iets mis. Probeer het opnieuw."));
      }
      // What the task holds (a viewer, a queue) goes before it counts as ended, so nothing
      // of it outlives `waitAll`.
      task = nullptr;
      failed = nullptr;
      tasks.countOut();
    });
  } catch (...) {
    countOut();
    tell(failed, describe(std::current_exception(),
                          "Windows kon geen nieuwe taak starten. Sluit andere programma's en probeer opnieuw."));
  }
}

void Tasks::countOut() const {
  std::lock_guard lock(state_->mu);
  --state_->running;
  state_->ended.notify_all();
}

void Tasks::waitAll() const {
  std::unique_lock lock(state_->mu);
  state_->ended.wait(lock, [&] { return state_->running == 0; });
}

std::size_t Tasks::running() const {
  std::lock_guard lock(state_->mu);
  return state_->running;
}

}  // namespace kolibrant::app
