/*
 * Gives the recording doubles the behaviour that goes beyond storing a value. Controls live in a
 * map by id, and changes to them go through at, which throws for an id never created, while text
 * and selection answer such an id with an empty text or -1. Drawing commands are searched in the
 * order they were drawn. Wakes pass through a locked counter, so a test can wait for one posted by
 * another thread.
 */
#include "doubles.h"

#include <stdexcept>

namespace kolibrant::apptest {

void RecordingControls::create(int id, std::string_view className, std::string_view text, std::uint32_t style,
                               std::uint32_t exStyle) {
  // Without this check emplace would silently keep the first control, while order listed the id
  // twice.
  if (controls_.contains(id)) throw std::logic_error("control created twice: " + std::to_string(id));
  ControlRecord record;
  record.className = className;
  record.text = text;
  record.style = style;
  record.exStyle = exStyle;
  controls_.emplace(id, std::move(record));
  order.push_back(id);
}

void RecordingControls::place(int id, rect pixels) {
  at(id).placed = pixels;
  // Placing also shows the control, which undoes an earlier hide.
  at(id).visible = true;
}

std::string RecordingControls::text(int id) const {
  auto found = controls_.find(id);
  return found == controls_.end() ? std::string() : found->second.text;
}

void RecordingControls::setText(int id, std::string_view text) { at(id).text = text; }

void RecordingControls::clearItems(int id) {
  ControlRecord& record = at(id);
  record.items.clear();
  record.selection = -1;
}

int RecordingControls::selection(int id) const {
  auto found = controls_.find(id);
  return found == controls_.end() ? -1 : found->second.selection;
}

void RecordingControls::select(int id, int row) {
  ControlRecord& record = at(id);
  record.selection = row;
  // A row outside the list, such as -1, is still stored as the selection but leaves the text
  // alone.
  if (row >= 0 && static_cast<std::size_t>(row) < record.items.size()) record.text = record.items[row];
}

// A limit of 0 means no limit; with a limit of 4, "abcdef" becomes "abcd". setText does not cut.
void RecordingControls::type(int id, std::string_view text) {
  ControlRecord& record = at(id);
  record.text = text;
  // Limits count UTF-16 units; the typed texts in tests are ASCII.
  if (record.limit > 0 && record.text.size() > static_cast<std::size_t>(record.limit)) record.text.resize(record.limit);
}

ControlRecord& RecordingControls::at(int id) {
  auto found = controls_.find(id);
  if (found == controls_.end()) throw std::logic_error("no control " + std::to_string(id));
  return found->second;
}

namespace {

template <class Match>
std::optional<LabelCommand> firstLabel(const std::vector<Command>& commands, Match match) {
  for (const Command& c : commands) {
    if (const auto* l = std::get_if<LabelCommand>(&c); l && match(*l)) return *l;
  }
  return std::nullopt;
}

}  // namespace

std::optional<LabelCommand> RecordingCanvas::labelWith(std::string_view text) const {
  return firstLabel(commands, [&](const LabelCommand& l) { return l.text == text; });
}

std::optional<LabelCommand> RecordingCanvas::labelAt(int x, int y) const {
  return firstLabel(commands, [&](const LabelCommand& l) { return l.x == x && l.y == y; });
}

std::vector<FrameCommand> RecordingCanvas::frames() const {
  std::vector<FrameCommand> found;
  for (const Command& c : commands) {
    if (const auto* f = std::get_if<FrameCommand>(&c)) found.push_back(*f);
  }
  return found;
}

void WakeSignal::notify() {
  {
    // The count changes under the lock, so a waiter cannot miss it between testing the count and
    // going to sleep.
    std::lock_guard lock(mu_);
    ++count_;
  }
  cv_.notify_all();
}

std::uint64_t WakeSignal::waitAfter(std::uint64_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // A wake that came before the call counts too: with seen at 3 and the count at 5 this returns at
  // once.
  cv_.wait_for(lock, timeout, [&] { return count_ > seen; });
  return count_;
}

std::uint64_t WakeSignal::count() const {
  std::lock_guard lock(mu_);
  return count_;
}

void RecordingWindow::wake() {
  // Counted before the signal, so a test woken by it already sees the new number.
  ++wakes;
  wakes_.notify();
}

}  // namespace kolibrant::apptest
