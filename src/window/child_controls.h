#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "app/core/ports.h"
#include "window/theme.h"

namespace kolibrant::window {

// The application's child controls as real Windows controls of the main window, found by
// id. Whatever ids the application creates (home, session and permanent-access screens)
// come through the same `create`. UI thread only.
class ChildControls final : public app::Controls {
 public:
  ChildControls(HWND parent, HINSTANCE instance, const Theme& theme)
      : parent_(parent), instance_(instance), theme_(theme) {}

  // The control with `id`; null when there is none.
  [[nodiscard]] HWND handle(int id) const;
  [[nodiscard]] bool empty() const { return controls_.empty(); }

  void create(int id, std::string_view className, std::string_view text, std::uint32_t style,
              std::uint32_t exStyle) override;
  void setFont(int id, app::Font font) override;
  void limitText(int id, int units) override;
  void place(int id, app::rect pixels) override;
  void hide(int id) override;
  [[nodiscard]] std::string text(int id) const override;
  void setText(int id, std::string_view text) override;
  void clearItems(int id) override;
  void addItem(int id, std::string_view text) override;
  [[nodiscard]] int selection(int id) const override;
  void select(int id, int row) override;
  [[nodiscard]] bool checked(int id) const override;
  void setChecked(int id, bool on) override;
  void enable(int id, bool on) override;
  void focus(int id) override;
  [[nodiscard]] int focusedControl() const override;
  // WM_ACTIVATE: leaving, the window keeps the focused control; coming back, it gives the
  // focus to the kept one, or to the one `focus` named meanwhile, if it still shows.
  void activated(bool active);
  void copyAll(int id) override;
  void setScroll(int id, int range, int page, int position) override;
  // The id of a control's window; 0 when it is none of these.
  [[nodiscard]] int idOf(HWND control) const;

 private:
  enum class Kind { edit, button, combo, list, other };
  struct Control {
    HWND handle = nullptr;
    Kind kind = Kind::other;
  };
  [[nodiscard]] const Control* find(int id) const;
  LRESULT send(int id, UINT message, WPARAM w, LPARAM l) const;

  HWND parent_;
  HINSTANCE instance_;
  const Theme& theme_;
  std::map<int, Control> controls_;
  HWND returnFocus_ = nullptr;  // where the focus goes when the window is in front again
};

}  // namespace kolibrant::window
