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
