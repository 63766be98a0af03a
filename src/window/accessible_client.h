#pragma once

#include <windows.h>
#include <objbase.h>

#include <memory>

#include "app/core/app.h"
#include "window/child_controls.h"

// The main window's client area as screen readers see it through MSAA: an accessible
// object whose children are the application's accessible items. UI thread only.
namespace kolibrant::window {

// What the client area's objects read. The main window empties it before the application
// and the controls go: an object that a screen reader still holds then answers that it
// is disconnected instead of reaching freed memory.
struct AccessibleSource {
  app::Application* app = nullptr;
  const ChildControls* controls = nullptr;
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
