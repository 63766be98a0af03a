#pragma once

// Recording stand-ins for the window system: the controls keep their texts, places and
// items as a real window would; the canvas records every drawing command; the window
// counts what was asked of it and lets a test wait for posted closures.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/ports.h"

namespace kolibrant::apptest {

using namespace kolibrant::app;

struct ControlRecord {
  std::string className;
  std::string text;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  std::optional<Font> font;
  int limit = 0;
  bool visible = false;
  rect placed;
  std::vector<std::string> items;
  int selection = -1;
  bool checked = false;
  bool enabled = true;
  // Scroll bars: range, page and position.
  int range = 0, page = 0, position = 0;
};

class RecordingControls : public Controls {
 public:
  void create(int id, std::string_view className, std::string_view text, std::uint32_t style,
              std::uint32_t exStyle) override;
  void setFont(int id, Font font) override { at(id).font = font; }
  void limitText(int id, int units) override { at(id).limit = units; }
  void place(int id, rect pixels) override;
  void hide(int id) override { at(id).visible = false; }
  [[nodiscard]] std::string text(int id) const override;
  void setText(int id, std::string_view text) override;
  // Emptying a list also ends its selection, as CB_RESETCONTENT does.
  void clearItems(int id) override;
  void addItem(int id, std::string_view text) override { at(id).items.emplace_back(text); }
  [[nodiscard]] int selection(int id) const override;
  // A combo box shows the selected entry in its field, as Windows does.
  void select(int id, int row) override;
  [[nodiscard]] bool checked(int id) const override { return controls_.at(id).checked; }
  void setChecked(int id, bool on) override { at(id).checked = on; }
  void enable(int id, bool on) override { at(id).enabled = on; }
  void focus(int id) override { focused = id; }
  [[nodiscard]] int focusedControl() const override { return focused; }
  void copyAll(int id) override { clipboard = text(id); }
  void setScroll(int id, int range, int page, int position) override {
    at(id).range = range;
    at(id).page = page;
    at(id).position = position;
  }

  // What a person types into a field: cut at the field's limit, as Windows does.
  void type(int id, std::string_view text);
  [[nodiscard]] const ControlRecord& operator[](int id) const { return controls_.at(id); }
  [[nodiscard]] bool visible(int id) const { return controls_.at(id).visible; }

  std::vector<int> order;  // ids in creation order
  std::string clipboard;
  int focused = 0;

 private:
  ControlRecord& at(int id);
  std::map<int, ControlRecord> controls_;
};

struct BoxCommand {
  int x, y, w, h;
  Colour colour;
};
struct LabelCommand {
  std::string text;
  int x, y, w, h;
  Font font;
  Colour colour;
  unsigned flags;
};
struct CardCommand {
  int x, y, w, h;
};
struct IconCommand {
  int x, y, size;
};
struct RoundedCommand {
  rect pixels;
  Colour fill, border;
};
struct FrameCommand {
  int w, h;
  rect pixels;
  rect clip;
};
struct PointerCommand {
  int w, h;
  int x, y;
  rect clip;
};
using Command =
    std::variant<BoxCommand, LabelCommand, CardCommand, IconCommand, RoundedCommand, FrameCommand, PointerCommand>;

class RecordingCanvas : public Canvas {
 public:
  void box(int x, int y, int w, int h, Colour colour) override { commands.push_back(BoxCommand{x, y, w, h, colour}); }
  void label(std::string_view text, int x, int y, int w, int h, Font font, Colour colour, unsigned flags) override {
    commands.push_back(LabelCommand{std::string(text), x, y, w, h, font, colour, flags});
  }
  void card(int x, int y, int w, int h) override { commands.push_back(CardCommand{x, y, w, h}); }
  void roundedBox(rect pixels, Colour fill, Colour border, int) override {
    commands.push_back(RoundedCommand{pixels, fill, border});
  }
  void icon(int x, int y, int size) override { commands.push_back(IconCommand{x, y, size}); }
  void frame(const bitmap& picture, rect pixels, rect clip) override {
    commands.push_back(FrameCommand{picture.w, picture.h, pixels, clip});
  }
  void pointer(const PointerShape& shape, int x, int y, rect clip) override {
    commands.push_back(PointerCommand{shape.width, shape.height, x, y, clip});
  }

  // The first label with this text, if drawn.
  [[nodiscard]] std::optional<LabelCommand> labelWith(std::string_view text) const;
  // The first text whose box starts at (x, y), in 96-dpi units.
  [[nodiscard]] std::optional<LabelCommand> labelAt(int x, int y) const;
  [[nodiscard]] std::vector<FrameCommand> frames() const;

  std::vector<Command> commands;
};

// Wakes are counted on one shared signal, so that a test driving two applications on
// its thread can wait for whichever has work.
class WakeSignal {
 public:
  void notify();
  // Waits until a wake newer than `seen` or the timeout; gives the newest count.
  std::uint64_t waitAfter(std::uint64_t seen, std::chrono::milliseconds timeout);
  [[nodiscard]] std::uint64_t count() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::uint64_t count_ = 0;
};

class RecordingWindow : public Window {
 public:
  explicit RecordingWindow(WakeSignal& wakes) : wakes_(wakes) {}
  void invalidate() override { ++invalidations; }
  void setTitle(std::string_view title) override { this->title = title; }
  void restoreAndFront() override { ++frontRequests; }
  void flash() override { ++flashes; }
  void fullScreen(bool on) override { fullScreens.push_back(on); }
  // Records the menu and answers with `menuChoice`.
  std::optional<std::size_t> menu(const std::vector<MenuItem>& items, point) override {
    menus.push_back(items);
    return menuChoice;
  }
  void presence(const Presence& now) override { presences.push_back(now); }
  void announce(Announcement what, std::size_t item) override { announcements.push_back({what, item}); }
  void wake() override;

  int invalidations = 0;
  int frontRequests = 0;
  int flashes = 0;
  std::vector<Presence> presences;  // every change of the presence frame, in order
  std::vector<bool> fullScreens;    // every call of `fullScreen`, in order
  std::vector<std::vector<MenuItem>> menus;
  std::optional<std::size_t> menuChoice;
  std::vector<std::pair<Announcement, std::size_t>> announcements;  // in order
  std::string title = "Kolibrant";
  std::atomic<int> wakes = 0;

 private:
  WakeSignal& wakes_;
};

}  // namespace kolibrant::apptest
