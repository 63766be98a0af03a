#include "window/main_window.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "app/core/app.h"
#include "resource_ids.h"
#include "platform/startup_windows.h"
#include "screen/screen_windows.h"
#include "window/accessible_client.h"
#include "window/child_controls.h"
#include "window/draw.h"
#include "window/fatal.h"
#include "window/gdi_canvas.h"
#include "window/presence_window.h"
#include "window/theme.h"
#include "window/window_fit.h"
#include "window/window_port.h"
#include "winapi/dimensions.h"
#include "winapi/handles.h"

namespace kolibrant::window {
namespace {

constexpr wchar_t className[] = L"Kolibrant.Main.02";
constexpr UINT_PTR tickTimer = 1;
constexpr int checkBoxIds[] = {app::idKeepAvailable, app::idAutostart};  // on the window background


// Where the helper last pointed, from the host's request task to the UI thread; only the
// newest point matters.
struct PointSlot {
  struct At {
    double x = 0, y = 0;
    std::optional<MonitorArea> monitor;
  };
  std::mutex mu;
  std::optional<At> latest;  // guarded
};

// The pointing seam: the host's request task only posts, the UI thread draws.
pointFunction pointer(HWND window, std::shared_ptr<PointSlot> slot) {
  return [window, slot](double x, double y, const std::optional<MonitorArea>& monitor) {
    {
      std::lock_guard lock(slot->mu);
      slot->latest = PointSlot::At{x, y, monitor};
    }
    ::PostMessageW(window, msgPoint, 0, 0);
  };
}

// The application's items, while it and its controls live.
class MainSource final : public AccessibleSource {
 public:
  void connect(app::Application* app, const ChildControls* controls) {
    app_ = app;
    controls_ = controls;
  }
  [[nodiscard]] bool connected() const override { return app_ != nullptr && controls_ != nullptr; }
  [[nodiscard]] std::vector<app::AccessibleItem> items() const override { return app_->accessible(); }
  [[nodiscard]] HWND control(int id) const override { return controls_->handle(id); }

 private:
  app::Application* app_ = nullptr;
  const ChildControls* controls_ = nullptr;
};

// Whether `focus` is in a combo box of `window` whose list is open.
bool droppedList(HWND window, HWND focus) {
  HWND control = focus;
  if (control != nullptr && ::GetParent(control) != window) control = ::GetParent(control);  // a combo's own edit
  return control != nullptr && ::SendMessageW(control, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

class MainWindow {
 public:
  MainWindow(HINSTANCE instance, WindowStart start)
      : instance_(instance), scale_{start.dpi}, start_(std::move(start)) {}
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  Status run();

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(UINT message, WPARAM w, LPARAM l);
  Status create();
  Status loop();
  bool keyRule(const MSG& msg);
  void paint();
  LRESULT controlColour(HDC dc, HWND control);
  LRESULT accessibleObject(WPARAM w, LPARAM l);
  void command(int id, int notification);
  void mouse(app::PointerAction action, LPARAM at, int data);
  void released(WPARAM held, LPARAM at, int button);
  bool pictureKey(const MSG& msg);
  void scroll(HWND bar, int request);
  void closeWindow();

  HINSTANCE instance_;
  Scale scale_;
  WindowStart start_;
  HICON icon_ = nullptr;
  HWND hwnd_ = nullptr;
  std::optional<Theme> theme_;
  std::unique_ptr<PresenceWindow> presence_;
  std::shared_ptr<PointSlot> points_ = std::make_shared<PointSlot>();
  std::unique_ptr<WindowPort> port_;
  std::unique_ptr<ChildControls> controls_;
  std::unique_ptr<app::Application> app_;
  std::shared_ptr<MainSource> accessible_ = std::make_shared<MainSource>();
  std::exception_ptr fatal_;
};

Status MainWindow::create() {
  icon_ = static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(KOLIBRANT_ICON), IMAGE_ICON, scale_(48),
                                          scale_(48), LR_SHARED));
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &MainWindow::proc;
  windowClass.hInstance = instance_;
  windowClass.hIcon = icon_;
  windowClass.hIconSm = icon_;
  windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  windowClass.lpszClassName = className;
  if (::RegisterClassExW(&windowClass) == 0) return fail("Windows kon het Kolibrant-venster niet registreren.");

  const WindowBox box = startBox(workArea(), scale_(960), scale_(760));
  hwnd_ = ::CreateWindowExW(0, className, L"Kolibrant", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, box.left, box.top,
                            box.width, box.height, nullptr, nullptr, instance_, this);
  if (hwnd_ == nullptr) return fail("Windows kon het hoofdvenster niet openen.");

  theme_.emplace(instance_, scale_);
  auto ownLayer = std::make_shared<OwnLayer>();
  presence_ = std::make_unique<PresenceWindow>(instance_, *theme_, icon_, ownLayer, [this] {
    // The bar's own window procedure: no exception may cross it either.
    try {
      if (app_) app_->action(app::idStopPresence);
    } catch (...) {
      if (!fatal_) fatal_ = std::current_exception();
    }
  });
  port_ = std::make_unique<WindowPort>(hwnd_, *presence_);
  controls_ = std::make_unique<ChildControls>(hwnd_, instance_, *theme_);
  app_ = std::make_unique<app::Application>(*controls_, *port_, start_.deviceVault, start_.dpi,
                                            std::move(start_.localAddresses),
                                            app::LocalScreen{.capture = &kolibrant::capture,
                                                             .input = &sendInput,
                                                             .point = pointer(hwnd_, points_),
                                                             .monitors = &kolibrant::monitors,
                                                             .ownLayer = ownLayer,
                                                             .mousePointer = pointerSource()},
                                            app::AppTimings{}, &configureStartup);
  app_->createControls();
  accessible_->connect(app_.get(), controls_.get());
  darkTitleBar(hwnd_);
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  app_->clientSize(client.right, client.bottom);
  ::SetTimer(hwnd_, tickTimer, 1000, nullptr);
  ::ShowWindow(hwnd_, SW_SHOW);
  ::UpdateWindow(hwnd_);
  // A failure is in the status line already, and the tick tries again.
  (void)app_->startPermanent();
  if (start_.minimised) ::ShowWindow(hwnd_, SW_MINIMIZE);
  return {};
}

Status MainWindow::run() {
  Status result;
  try {
    result = create();
  } catch (...) {
    fatal_ = std::current_exception();
  }
  if (result && !fatal_) result = loop();
  // The application goes first, while the window and controls it drives still exist; its end
  // waits for the background tasks, whose late closures are dropped. Accessible objects
  // that screen readers still hold lose it before.
  accessible_->connect(nullptr, nullptr);
  app_.reset();
  if (hwnd_ != nullptr && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
  controls_.reset();
  port_.reset();
  presence_.reset();
  if (theme_) theme_->release();
  if (fatal_) std::rethrow_exception(fatal_);
  return result;
}

Status MainWindow::loop() {
  MSG msg{};
  while (true) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) return fail("Windows kon geen vensterberichten lezen.");
    if (got == 0) return {};
    if (pictureKey(msg)) {
      ::TranslateMessage(&msg);  // its characters still come, as WM_CHAR
      continue;
    }
    if (keyRule(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    if (fatal_) return {};
  }
}

// Every key of this window goes to the application first: while the picture has the
// keyboard, Tab, Escape, F10 and Alt must reach the other pc, not walk the controls or
// open the window menu, and a character typed with Alt must not sound a menu's bell.
bool MainWindow::pictureKey(const MSG& msg) {
  if (!app_ || (msg.hwnd != hwnd_ && ::IsChild(hwnd_, msg.hwnd) == 0)) return false;
  const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
  try {
    if (msg.message == WM_SYSCHAR) return app_->state().pictureKeyboard;
    if (!down && !up) return false;
    const bool extended = (msg.lParam & (1 << 24)) != 0;
    return app_->keyInput(down, static_cast<std::uint16_t>(msg.wParam), extended);
  } catch (...) {
    fatal_ = std::current_exception();
    return true;
  }
}

// Enter in the code field connects, in the text field sends and on a button clicks it;
// Escape goes back or refuses; Tab walks the controls. A key that became an action is not
// delivered. Escape in an opened list only closes the list.
bool MainWindow::keyRule(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || !app_) return false;
  HWND focus = ::GetFocus();
  if (msg.wParam == VK_TAB) {
    const bool backwards = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (HWND next = ::GetNextDlgTabItem(hwnd_, focus, backwards ? TRUE : FALSE)) ::SetFocus(next);
    return true;
  }
  const bool escape = msg.wParam == VK_ESCAPE && !droppedList(hwnd_, focus);
  if (msg.wParam != VK_RETURN && !escape) return false;
  const int focusedId = focus != nullptr && ::IsChild(hwnd_, focus) ? ::GetDlgCtrlID(focus) : 0;
  try {
    return escape ? app_->escapePressed() : app_->enterPressed(focusedId);
  } catch (...) {
    fatal_ = std::current_exception();
    return true;
  }
}

LRESULT CALLBACK MainWindow::proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr || !self->app_) return ::DefWindowProcW(hwnd, message, w, l);
  // No exception may cross the system's frames: it is kept and ends the loop.
  try {
    return self->handle(message, w, l);
  } catch (...) {
    if (!self->fatal_) self->fatal_ = std::current_exception();
    return 0;
  }
}

LRESULT MainWindow::handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    case WM_SIZE: app_->clientSize(LOWORD(l), HIWORD(l)); return 0;
    case WM_PAINT: paint(); return 0;
    case WM_CLOSE: closeWindow(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_GETMINMAXINFO: {
      const ScreenSize least = minimumSize(workAreaOf(hwnd_), scale_(880), scale_(760));
      reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{least.width, least.height};
      return 0;
    }
    case WM_ACTIVATE: {
      if (LOWORD(w) == WA_INACTIVE) app_->keyboardLost();
      const LRESULT result = ::DefWindowProcW(hwnd_, message, w, l);  // the focus to the window
      controls_->activated(LOWORD(w) != WA_INACTIVE);
      return result;
    }
    case WM_GETOBJECT: return accessibleObject(w, l);
    case msgControlObject: return answerControlObject(reinterpret_cast<HWND>(l), w, accessible_);
    case WM_DRAWITEM: button(*reinterpret_cast<const DRAWITEMSTRUCT*>(l), *theme_); return TRUE;
    case WM_COMMAND: command(LOWORD(w), HIWORD(w)); return 0;
    case WM_TIMER: app_->tick(); return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: return controlColour(reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l));
    case WM_MOUSEMOVE: mouse(app::PointerAction::move, l, 0); return 0;
    case WM_LBUTTONDOWN: mouse(app::PointerAction::press, l, 0); return 0;
    case WM_RBUTTONDOWN: mouse(app::PointerAction::press, l, 1); return 0;
    case WM_MBUTTONDOWN: mouse(app::PointerAction::press, l, 2); return 0;
    case WM_LBUTTONUP: released(w, l, 0); return 0;
    case WM_RBUTTONUP: released(w, l, 1); return 0;
    case WM_MBUTTONUP: released(w, l, 2); return 0;
    case WM_MOUSEWHEEL: {
      POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      ::ScreenToClient(hwnd_, &at);
      app_->pointerInput(app::PointerAction::wheel, at.x, at.y, GET_WHEEL_DELTA_WPARAM(w));
      return 0;
    }
    case WM_KILLFOCUS: app_->keyboardLost(); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: scroll(reinterpret_cast<HWND>(l), LOWORD(w)); return 0;
    case WM_CHAR: return app_->charInput(static_cast<char16_t>(w)) ? 0 : ::DefWindowProcW(hwnd_, message, w, l);
    case msgRun: app_->runQueued(); return 0;
    case msgPoint: {
      std::optional<PointSlot::At> at;
      {
        std::lock_guard lock(points_->mu);
        at.swap(points_->latest);
      }
      if (at) presence_->ring(at->x, at->y, at->monitor);
      return 0;
    }
    // A new resolution or arrangement moves the monitors under the frame and the bar.
    case WM_DISPLAYCHANGE: presence_->displayChanged(); return 0;
    default: return ::DefWindowProcW(hwnd_, message, w, l);
  }
}

// Button clicks become actions; of the other notifications only a new choice in the list of
// saved pcs or of the viewed pc's monitors matters.
void MainWindow::command(int id, int notification) {
  if (id == app::idSaved && notification == CBN_SELCHANGE) app_->savedSelectionChanged();
  else if (id == app::idMonitor && notification == CBN_SELCHANGE) app_->monitorChosen();
  else if (notification == 0) app_->action(id);
}

// A press that went to the picture keeps the mouse with this window until every button
// is up, so that a drag that leaves the picture still reaches it.
void MainWindow::mouse(app::PointerAction action, LPARAM at, int data) {
  if (app_->pointerInput(action, GET_X_LPARAM(at), GET_Y_LPARAM(at), data) && action == app::PointerAction::press) {
    ::SetCapture(hwnd_);
  }
}

void MainWindow::released(WPARAM held, LPARAM at, int button) {
  mouse(app::PointerAction::release, at, button);
  if ((held & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && ::GetCapture() == hwnd_) ::ReleaseCapture();
}

// A scroll bar's request becomes its new position: a line is a tenth of the page, the
// thumb's track follows the drag.
void MainWindow::scroll(HWND bar, int request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (bar == nullptr || ::GetScrollInfo(bar, SB_CTL, &info) == 0) return;
  const int page = static_cast<int>(info.nPage), line = std::max(page / 10, 1);
  int position = info.nPos;
  switch (request) {
    case SB_LINEUP: position -= line; break;
    case SB_LINEDOWN: position += line; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_TOP: position = info.nMin; break;
    case SB_BOTTOM: position = info.nMax; break;
    default: return;
  }
  position = std::clamp(position, info.nMin, std::max(info.nMin, info.nMax - page + 1));
  app_->scrolled(controls_->idOf(bar), position);
}

// Screen readers ask for the client area; the frame and the rest stay Windows' own.
LRESULT MainWindow::accessibleObject(WPARAM w, LPARAM l) {
  if (static_cast<LONG>(static_cast<DWORD>(l)) != OBJID_CLIENT) return ::DefWindowProcW(hwnd_, WM_GETOBJECT, w, l);
  return answerClientObject(hwnd_, w, accessible_);
}

void MainWindow::closeWindow() {
  app_->close();
  ::DestroyWindow(hwnd_);
}

LRESULT MainWindow::controlColour(HDC dc, HWND control) {
  bool onBackground = false;
  for (int id : checkBoxIds) onBackground = onBackground || control == controls_->handle(id);
  const app::Colour background = onBackground ? 0x101114 : 0x24252B;
  ::SetBkColor(dc, colorRef(background));
  ::SetTextColor(dc, colorRef(0xF7F7F8));
  return reinterpret_cast<LRESULT>(onBackground ? theme_->backgroundBrush() : theme_->fieldBrush());
}

// The whole client area is drawn into one off-screen picture and copied in one go; without
// the picture, straight into the window.
void MainWindow::paint() {
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(hwnd_, &ps);
  if (dc != nullptr && app_->paintable()) {
    const int w = scale_(app_->state().clientWidth) + 2, h = scale_(app_->state().clientHeight) + 2;
    win::MemoryDc memory(::CreateCompatibleDC(dc));
    win::Bitmap picture(memory ? ::CreateCompatibleBitmap(dc, w, h) : nullptr);
    if (memory && picture) {
      win::Selection selected(memory.get(), picture.get());
      GdiCanvas canvas(memory.get(), *theme_, icon_);
      app_->paint(canvas);
      ::BitBlt(dc, 0, 0, w, h, memory.get(), 0, 0, SRCCOPY);
    } else {
      GdiCanvas canvas(dc, *theme_, icon_);
      app_->paint(canvas);
    }
  }
  ::EndPaint(hwnd_, &ps);
}

}  // namespace

Status runMainWindow(WindowStart start) {
  const ComApartment apartment;  // outlives the window and every object handed out
  MainWindow window(::GetModuleHandleW(nullptr), std::move(start));
  return window.run();
}

}  // namespace kolibrant::window
