/*
 * Turns the application's requests, which name a control by id, into window calls and messages on
 * real child windows. `create` records each window's handle and kind under its id; the later calls
 * look the id up there, and an unknown id makes them do nothing or return a neutral result. The
 * kind chooses the message family, because edits, list boxes and combo boxes use different
 * messages for the same request. `focus` and `activated` share `returnFocus_`, which holds a focus
 * request until the parent window is in front.
 */
#include "window/child_controls.h"

#include <algorithm>
#include <utility>

#include "window/accessible_client.h"
#include "window/fatal.h"
#include "winapi/text.h"

namespace kolibrant::window {

const ChildControls::Control* ChildControls::find(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

HWND ChildControls::handle(int id) const {
  const Control* control = find(id);
  return control != nullptr ? control->handle : nullptr;
}

// For an unknown id the 0 reads as "unchecked" in `checked`; `selection` looks the id up itself,
// because there 0 would mean the first row.
LRESULT ChildControls::send(int id, UINT message, WPARAM w, LPARAM l) const {
  HWND control = handle(id);
  return control != nullptr ? ::SendMessageW(control, message, w, l) : 0;
}

void ChildControls::create(int id, std::string_view className, std::string_view text, std::uint32_t style,
                           std::uint32_t exStyle) {
  const std::wstring wideClass = win::pstr(className);
  Kind kind = Kind::other;
  // The match is exact, capitals included, while Windows ignores case in class names: "Edit" would
  // give a working control of Kind::other, without the border and the messages chosen by kind.
  if (wideClass == L"EDIT") {
    // A flat one-pixel border instead of the sunken edge, which the theme cannot colour.
    style |= WS_BORDER;
    exStyle &= ~static_cast<std::uint32_t>(WS_EX_CLIENTEDGE);
    kind = Kind::edit;
  } else if (wideClass == L"BUTTON") {
    kind = Kind::button;
  } else if (wideClass == L"COMBOBOX") {
    kind = Kind::combo;
  } else if (wideClass == L"LISTBOX") {
    kind = Kind::list;
  }
  // The control starts with no size; `place` positions and shows it later. For a child window the
  // menu argument carries the id, which WM_COMMAND and GetDlgCtrlID give back. WS_TABSTOP lets the
  // main window's Tab handling find it.
  HWND control = ::CreateWindowExW(exStyle, wideClass.c_str(), win::pstr(text).c_str(), style | WS_CHILD | WS_TABSTOP,
                                   0, 0, 0, 0, parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_,
                                   nullptr);
  if (control == nullptr) throw FatalError("Windows-onderdeel kon niet worden geopend: " + std::string(className));
  controls_[id] = Control{control, kind};
  // Painted captions give fields no names, and owner-drawn buttons no role of their own.
  const bool ownerDrawn = kind == Kind::button && (style & BS_TYPEMASK) == BS_OWNERDRAW;
  if (ownerDrawn || kind == Kind::edit || kind == Kind::combo) askParentForObject(control);
  // A combo box that takes typing has the focus in its own edit.
  COMBOBOXINFO parts{};
  // GetComboBoxInfo fails unless the size is filled in first.
  parts.cbSize = sizeof parts;
  // A combo box without an edit can report itself as its item window; the last test keeps it from
  // being changed twice.
  if (kind == Kind::combo && ::GetComboBoxInfo(control, &parts) != 0 && parts.hwndItem != nullptr &&
      parts.hwndItem != control) {
    askParentForObject(parts.hwndItem);
  }
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(theme_.font(app::Font::control)), TRUE);
  themeControl(control, wideClass, theme_.scale());
}

void ChildControls::setFont(int id, app::Font font) {
  send(id, WM_SETFONT, reinterpret_cast<WPARAM>(theme_.font(font)), TRUE);
}

// The limit counts UTF-16 units and binds what the user types or pastes, not what `setText` puts
// in. A limit of 0 asks for the control's largest size, not for an empty field.
void ChildControls::limitText(int id, int units) {
  const Control* control = find(id);
  if (control == nullptr) return;
  send(id, control->kind == Kind::combo ? CB_LIMITTEXT : EM_LIMITTEXT, static_cast<WPARAM>(units), 0);
}

// Right and bottom are exclusive: L 10 and R 110 give a width of 100. Placing also shows the
// control, so it undoes `hide`.
void ChildControls::place(int id, app::rect pixels) {
  HWND control = handle(id);
  if (control == nullptr) return;
  ::MoveWindow(control, pixels.L, pixels.T, pixels.R - pixels.L, pixels.B - pixels.T, TRUE);
  ::ShowWindow(control, SW_SHOW);
}

void ChildControls::hide(int id) {
  if (HWND control = handle(id)) ::ShowWindow(control, SW_HIDE);
}

std::string ChildControls::text(int id) const {
  HWND control = handle(id);
  if (control == nullptr) return {};
  // The reported length leaves out the closing null, which GetWindowTextW needs room for. "abc"
  // gets a buffer of 4 units, cut to the 3 that were copied; a failed read leaves an empty string.
  std::wstring buffer(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  const int length = ::GetWindowTextW(control, buffer.data(), static_cast<int>(buffer.size()));
  buffer.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return win::fromWide(buffer);
}

void ChildControls::setText(int id, std::string_view text) {
  if (HWND control = handle(id)) ::SetWindowTextW(control, win::pstr(text).c_str());
}

void ChildControls::clearItems(int id) {
  const Control* control = find(id);
  if (control == nullptr) return;
  // Here and in the three methods below, a kind other than a list box is addressed as a combo box,
  // so these calls are meant for those two classes.
  send(id, control->kind == Kind::list ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
}

void ChildControls::addItem(int id, std::string_view text) {
  const Control* control = find(id);
  if (control == nullptr) return;
  const std::wstring wide = win::pstr(text);
  send(id, control->kind == Kind::list ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// The -1 for an unknown id equals LB_ERR and CB_ERR, which the controls answer when no row is
// chosen.
int ChildControls::selection(int id) const {
  const Control* control = find(id);
  if (control == nullptr) return -1;
  return static_cast<int>(send(id, control->kind == Kind::list ? LB_GETCURSEL : CB_GETCURSEL, 0, 0));
}

// Row -1 clears the choice. A choice made this way sends no CBN_SELCHANGE, so the parent does not
// take it for the user's.
void ChildControls::select(int id, int row) {
  const Control* control = find(id);
  if (control == nullptr) return;
  send(id, control->kind == Kind::list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

bool ChildControls::checked(int id) const { return send(id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void ChildControls::setChecked(int id, bool on) { send(id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

void ChildControls::enable(int id, bool on) {
  if (HWND control = handle(id)) ::EnableWindow(control, on ? TRUE : FALSE);
}

void ChildControls::focus(int id) {
  // Id 0 stands for the parent window itself, and `focusedControl` and `idOf` return 0 for "none",
  // so no control should be created with it.
  HWND control = id == 0 ? parent_ : handle(id);
  if (control == nullptr) return;
  if (::GetForegroundWindow() == parent_) {
    ::SetFocus(control);
  } else {
    returnFocus_ = control;
  }
}

void ChildControls::activated(bool active) {
  if (!active) {
    HWND focus = ::GetFocus();
    // When the focus is on the parent itself or elsewhere, the handle kept earlier stays as it
    // was.
    if (focus != nullptr && ::IsChild(parent_, focus) != 0) returnFocus_ = focus;
    return;
  }
  // Taken out before use, so that one kept focus is restored only once.
  HWND control = std::exchange(returnFocus_, nullptr);
  if (control != nullptr && ::IsWindowVisible(control) != 0) ::SetFocus(control);
}

int ChildControls::focusedControl() const {
  HWND focus = ::GetFocus();
  if (focus == nullptr) return 0;
  for (const auto& [id, control] : controls_) {
    // The focus may be in a window inside the control, such as a combo box's edit; that counts as
    // the control.
    if (focus == control.handle || ::IsChild(control.handle, focus) != 0) return id;
  }
  return 0;
}

void ChildControls::copyAll(int id) {
  // WM_COPY takes only the selected text, so everything is selected first (0 to -1), and it stays
  // selected afterwards.
  send(id, EM_SETSEL, 0, -1);
  send(id, WM_COPY, 0, 0);
}

void ChildControls::setScroll(int id, int range, int page, int position) {
  HWND control = handle(id);
  if (control == nullptr) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // The maximum is inclusive: a range of 100 gives 99. With a page of 20 the last position is 99 -
  // 20 + 1 = 80, the same bound that the main window's scroll handling clamps to.
  info.nMax = std::max(range - 1, 0);
  info.nPage = static_cast<UINT>(std::max(page, 0));
  info.nPos = position;
  ::SetScrollInfo(control, SB_CTL, &info, TRUE);
}

// Unlike `focusedControl`, this matches only the control's own window: the edit inside a combo box
// gives 0.
int ChildControls::idOf(HWND control) const {
  for (const auto& [id, known] : controls_) {
    if (known.handle == control) return id;
  }
  return 0;
}

}  // namespace kolibrant::window
