#pragma once

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <vector>

#include "app/core/ports.h"

// A window's client area as screen readers see it through MSAA: an accessible object whose
// children are accessible items (the main window's from the application, the presence
// bar's own). UI thread only.
namespace kolibrant::window {

// What a client area's objects read. Its owner disconnects it before what it reads goes:
// an object that a screen reader still holds then answers that it is disconnected
// instead of reaching freed memory.
class AccessibleSource {
 public:
  virtual ~AccessibleSource() = default;
  [[nodiscard]] virtual bool connected() const = 0;
  // The items now, in reading order; only while connected.
  [[nodiscard]] virtual std::vector<app::AccessibleItem> items() const = 0;
  // The child control of an item's id; null for none.
  [[nodiscard]] virtual HWND control(int id) const = 0;
};

// The answer to WM_GETOBJECT for OBJID_CLIENT: a new object, marshalled for the asking
// client (LresultFromObject).
LRESULT answerClientObject(HWND window, WPARAM w, std::shared_ptr<const AccessibleSource> source);

// What a control that `askParentForObject` changed sends its top-level window for
// WM_GETOBJECT (WPARAM as it came, LPARAM the control); the window answers with
// `answerControlObject`, or 0 to leave the control's own answer.
inline constexpr UINT msgControlObject = WM_APP + 67;
// The control as its item says (role, name, default action), for the screen reader that
// follows the focus onto it; the edit inside a combo box as the combo box.
LRESULT answerControlObject(HWND control, WPARAM w, std::shared_ptr<const AccessibleSource> source);
// Makes `control` ask its top-level window for its accessible object.
void askParentForObject(HWND control);

// The UI thread's COM apartment, which the objects handed to screen readers live in.
class ComApartment {
 public:
  ComApartment() : entered_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (entered_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool entered_;
};

}  // namespace kolibrant::window
