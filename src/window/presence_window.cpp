/*
 * Puts three kinds of topmost window on the screen without taking the activation: four thin edges
 * around a monitor, a draggable bar with a stop button, and a pointer ring that fades out. show()
 * stores the new state in shown_, makes the windows on first use and then colours and places them;
 * painting and the screen reader items read shown_ afterwards. The ring has its own window and
 * timer and works independently of show(). Window procedures find their object through the
 * window's user data. Whatever moves or hides the bar or ring calls noteOwn() afterwards, so that
 * ownLayer_ follows the real window position.
 */
#include "window/presence_window.h"

#include <algorithm>

#include "app/core/ids.h"
#include "app/look/palette.h"
#include "window/accessible_client.h"
#include "window/draw.h"
#include "winapi/dimensions.h"
#include "winapi/text.h"

namespace kolibrant::window {
namespace {

constexpr wchar_t edgeClass[] = L"Kolibrant.Presence.Edge.01";
constexpr wchar_t barClass[] = L"Kolibrant.Presence.Bar.01";
constexpr wchar_t ringClass[] = L"Kolibrant.Presence.Ring.01";
constexpr DWORD layerStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;

// In units.
constexpr int edgeWidth = 4;
constexpr int barWidth = 480;
constexpr int barHeight = 36;
// The button spans 380 to 472, which leaves 8 units to the bar's right end. The time column ends
// at 292 + 80 = 372, 8 units before the button. Changing one of these means checking the others.
constexpr int stopLeft = barWidth - 100, stopTop = 4, stopWidth = 92, stopHeight = 28;
constexpr int textLeft = 40, timeLeft = 292, timeWidth = 80;
// The ring: 40 units across, its line 4 wide, in a window a little larger; everything
// but the ring is the key colour and so not there at all.
constexpr int ringSize = 40, ringLine = 4, ringBox = 48;
// The ring's own line must not have this colour, or it would vanish along with the background.
constexpr COLORREF ringKey = RGB(255, 0, 255);
constexpr ULONGLONG ringFade = 2000;  // milliseconds
constexpr UINT_PTR ringTimer = 1;
constexpr UINT ringStep = 50;  // milliseconds between two steps of the fade

// Set when create() subclasses the button. stopButtonProc passes on to it whatever it does not
// handle itself, including the BM_SETSTATE that it sends.
WNDPROC originalButton = nullptr;

// The frame takes no click and never the activation: everything goes to what lies below.
LRESULT CALLBACK edgeProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  // HTTRANSPARENT hands the hit test on only to windows of the same thread. For other programs'
  // windows the click-through comes from WS_EX_LAYERED with WS_EX_TRANSPARENT at creation, so both
  // are needed.
  if (message == WM_NCHITTEST) return HTTRANSPARENT;
  if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return ::DefWindowProcW(hwnd, message, w, l);
}

// "Stoppen" reacts to a press and release on it like a button, but without the button's
// own SetFocus, which would activate the bar and take the focus from the person's program.
LRESULT CALLBACK stopButtonProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click instead of a button down; without
    // this case it would reach the original procedure and its SetFocus.
    case WM_LBUTTONDBLCLK:
      ::SetCapture(hwnd);
      ::SendMessageW(hwnd, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_LBUTTONUP: {
      // Without the capture the press did not begin on this button, or was interrupted, so the
      // release does not count as a click.
      if (::GetCapture() != hwnd) return 0;
      ::ReleaseCapture();
      ::SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
      RECT client{};
      ::GetClientRect(hwnd, &client);
      // While captured, the cursor can be left of or above the button, where coordinates are
      // negative. A low word of 0xFFFB must be read as -5, not 65531, hence the casts to short.
      const POINT at{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
      if (::PtInRect(&client, at)) {
        ::SendMessageW(::GetParent(hwnd), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(hwnd), BN_CLICKED),
                       reinterpret_cast<LPARAM>(hwnd));
      }
      return 0;
    }
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default: return ::CallWindowProcW(originalButton, hwnd, message, w, l);
  }
}

// The presence window that made `hwnd` (its creation parameter, kept in the user data).
PresenceWindow* ownerOf(HWND hwnd, UINT message, LPARAM l) {
  // Messages that come before WM_NCCREATE find no user data yet and get null, so callers have to
  // handle a null owner.
  if (message == WM_NCCREATE) {
    auto* made = static_cast<PresenceWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
  }
  return reinterpret_cast<PresenceWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void registerClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HBRUSH background) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = name;
  ::RegisterClassExW(&windowClass);  // a second registration of the same class fails harmlessly
}

// Windows 10 2004 and later leave a window with this affinity out of every capture; older
// ones would show it as a black box instead, and Wine takes it without leaving anything out.
constexpr DWORD excludeFromCapture = 0x11;  // WDA_EXCLUDEFROMCAPTURE

bool capturesCanLeaveOut() {
  // Worked out once, on the first call; neither the Windows version nor Wine changes while the
  // process runs.
  static const bool can = [] {
    if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr) {
      return false;
    }
    OSVERSIONINFOEXW least{};
    least.dwOSVersionInfoSize = sizeof least;
    least.dwMajorVersion = 10;
    least.dwMinorVersion = 0;
    least.dwBuildNumber = 19041;
    DWORDLONG mask = 0;
    mask = ::VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = ::VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = ::VerSetConditionMask(mask, VER_BUILDNUMBER, VER_GREATER_EQUAL);
    // Windows answers by the version the program's manifest declares support for. Without a
    // Windows 10 entry there this is false even on newer systems, and places are noted in the
    // layer instead.
    return ::VerifyVersionInfoW(&least, VER_MAJORVERSION | VER_MINORVERSION | VER_BUILDNUMBER, mask) != FALSE;
  }();
  return can;
}

// Whether captures leave `hwnd` out from now on; where they cannot, its place is noted.
bool leaveOutOfCaptures(HWND hwnd) {
  return hwnd != nullptr && capturesCanLeaveOut() && ::SetWindowDisplayAffinity(hwnd, excludeFromCapture) != FALSE;
}

}  // namespace

PresenceWindow::PresenceWindow(HINSTANCE instance, const Theme& theme, HICON icon, std::shared_ptr<OwnLayer> ownLayer,
                               std::function<void()> onStop)
    : instance_(instance), theme_(theme), icon_(icon), ownLayer_(std::move(ownLayer)), onStop_(std::move(onStop)) {}

void PresenceWindow::noteOwn(OwnWindow which, HWND hwnd) {
  // A window that captures already omit needs no entry in the layer, so nothing is placed or
  // cleared for it.
  if (!ownLayer_ || leftOut_[static_cast<std::size_t>(which)]) return;
  RECT r{};
  // The answer depends on the window's current state, so call this after showing, moving or hiding
  // it, not before.
  if (hwnd == nullptr || !::IsWindowVisible(hwnd) || !::GetWindowRect(hwnd, &r)) {
    ownLayer_->clear(which);
    return;
  }
  ownLayer_->place(which, MonitorArea{r.left, r.top, r.right - r.left, r.bottom - r.top});
}

// The bar's items while the presence window lives.
class PresenceBarSource final : public AccessibleSource {
 public:
  explicit PresenceBarSource(const PresenceWindow* owner) : owner_(owner) {}
  void disconnect() { owner_ = nullptr; }
  [[nodiscard]] bool connected() const override { return owner_ != nullptr; }
  [[nodiscard]] std::vector<app::AccessibleItem> items() const override { return owner_->accessibleItems(); }
  [[nodiscard]] HWND control(int id) const override {
    return id == app::idStopPresence ? owner_->stopButton() : nullptr;
  }

 private:
  const PresenceWindow* owner_;
};

std::vector<app::AccessibleItem> PresenceWindow::accessibleItems() const {
  const Scale& s = theme_.scale();
  const auto pixels = [&s](int x, int y, int w, int h) {
    const RECT r = scaledRect(s, x, y, w, h);
    return app::rect{r.left, r.top, r.right, r.bottom};
  };
  const bool timed = !shown_.timeLeft.empty();
  // The text ends 8 units before its right neighbour: 292 - 8 - 40 = 244 wide with a time shown,
  // 380 - 8 - 40 = 332 without. paintBar() uses the same sums, and the two must stay in step.
  std::vector<app::AccessibleItem> items{
      {app::Role::text, shown_.text, pixels(textLeft, 0, (timed ? timeLeft : stopLeft) - 8 - textLeft, barHeight - 2)}};
  if (timed) items.push_back({app::Role::text, shown_.timeLeft, pixels(timeLeft, 0, timeWidth, barHeight - 2)});
  items.push_back({app::Role::pushButton, "Stoppen", pixels(stopLeft, stopTop, stopWidth, stopHeight), app::idStopPresence});
  return items;
}

std::shared_ptr<PresenceBarSource> PresenceWindow::source() {
  if (!accessible_) accessible_ = std::make_shared<PresenceBarSource>(this);
  return accessible_;
}

PresenceWindow::~PresenceWindow() {
  // Comes before the windows go, so that a source still held elsewhere no longer points at this
  // object.
  if (accessible_) accessible_->disconnect();
  if (ring_ != nullptr) ::DestroyWindow(ring_);
  for (HWND edge : edges_) {
    if (edge != nullptr) ::DestroyWindow(edge);
  }
  if (bar_ != nullptr) ::DestroyWindow(bar_);
}

void PresenceWindow::create() {
  if (bar_ != nullptr) return;
  // The edges are painted with their class's brush, which `colourFrame` gives them.
  registerClass(instance_, edgeClass, &edgeProc, nullptr);
  registerClass(instance_, barClass, &PresenceWindow::barProc, nullptr);
  for (HWND& edge : edges_) {
    edge = ::CreateWindowExW(layerStyle | WS_EX_LAYERED | WS_EX_TRANSPARENT, edgeClass, L"", WS_POPUP, 0, 0, 1, 1,
                             nullptr, nullptr, instance_, nullptr);
    // A layered window stays invisible until its attributes are set, even at full opacity.
    if (edge != nullptr) ::SetLayeredWindowAttributes(edge, 0, 255, LWA_ALPHA);
    // The edges never change by themselves; where captures cannot leave them out they
    // cost nothing, and what lies under them stays the helper's to see at their next move.
    (void)leaveOutOfCaptures(edge);
  }
  // WS_CLIPCHILDREN keeps paintBar() from painting over the button. Passing `this` lets ownerOf()
  // find the object later.
  bar_ = ::CreateWindowExW(layerStyle, barClass, L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 1, 1, nullptr, nullptr,
                           instance_, this);
  if (bar_ == nullptr) return;
  leftOut_[static_cast<std::size_t>(OwnWindow::bar)] = leaveOutOfCaptures(bar_);
  const Scale& s = theme_.scale();
  stop_ = ::CreateWindowExW(0, L"BUTTON", L"Stoppen", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, s(stopLeft), s(stopTop),
                            s(stopWidth), s(stopHeight), bar_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(app::idStopPresence)), instance_, nullptr);
  if (stop_ != nullptr) {
    originalButton = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(stop_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&stopButtonProc)));
    askParentForObject(stop_);
  }
}

RECT PresenceWindow::area() const {
  const app::rect& m = shown_.monitor;
  // An empty or inverted rectangle, such as one of all zeros, stands for the primary screen.
  if (m.R > m.L && m.B > m.T) return RECT{m.L, m.T, m.R, m.B};
  const ScreenSize screen = dimensions();
  return RECT{0, 0, screen.width, screen.height};
}

void PresenceWindow::place() {
  const RECT a = area();
  const Scale& s = theme_.scale();
  const int t = s(edgeWidth);
  // One rectangle for each entry of edges_, in the same order: top, bottom, left, right. They
  // overlap at the corners, which does no harm as all share one colour.
  const RECT sides[] = {
      {a.left, a.top, a.right, a.top + t},
      {a.left, a.bottom - t, a.right, a.bottom},
      {a.left, a.top, a.left + t, a.bottom},
      {a.right - t, a.top, a.right, a.bottom},
  };
  for (std::size_t i = 0; i < edges_.size(); ++i) {
    if (edges_[i] == nullptr) continue;
    const RECT& r = sides[i];
    ::SetWindowPos(edges_[i], HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  const int w = s(barWidth);
  if (barLeft_ < 0) barLeft_ = a.left + (a.right - a.left - w) / 2;
  // The inner max keeps the upper limit from falling below the lower one, which std::clamp
  // requires. On a monitor narrower than the bar, the bar sits at the left edge.
  barLeft_ = std::clamp<int>(barLeft_, a.left, std::max<int>(a.left, a.right - w));
  ::SetWindowPos(bar_, HWND_TOPMOST, barLeft_, a.top, w, s(barHeight), SWP_NOACTIVATE | SWP_SHOWWINDOW);
  noteOwn(OwnWindow::bar, bar_);
}

void PresenceWindow::colourFrame(app::Colour colour) {
  // The background brush belongs to the class, so setting it through one existing edge recolours
  // all four.
  const auto edge = std::ranges::find_if(edges_, [](HWND e) { return e != nullptr; });
  win::Brush brush(::CreateSolidBrush(colorRef(colour)));
  // When this returns early frameColour_ keeps its old value, so the next show() tries the colour
  // again.
  if (edge == edges_.end() || !brush) return;
  ::SetClassLongPtrW(*edge, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush.get()));
  // The class no longer paints with the one before, which goes now.
  frameBrush_ = std::move(brush);
  frameColour_ = colour;
  for (HWND e : edges_) {
    if (e != nullptr) ::InvalidateRect(e, nullptr, TRUE);
  }
}

void PresenceWindow::show(const app::Presence& now) {
  const bool wasShown = shown_.shown;
  // Both comparisons need the previous state, so they come before shown_ is overwritten.
  const bool moved = shown_.monitor != now.monitor;
  shown_ = now;
  if (!now.shown) {
    for (HWND edge : edges_) {
      if (edge != nullptr) ::ShowWindow(edge, SW_HIDE);
    }
    if (bar_ != nullptr) ::ShowWindow(bar_, SW_HIDE);
    noteOwn(OwnWindow::bar, bar_);
    barLeft_ = -1;  // the next session's bar starts at the centre again
    return;
  }
  create();
  if (bar_ == nullptr) return;
  if (!frameBrush_ || now.colour != frameColour_) colourFrame(now.colour);
  ::SetWindowTextW(bar_, win::pstr(now.text).c_str());
  if (moved) barLeft_ = -1;  // the bar starts at the centre of the other monitor
  // A new text, time or colour alone leaves the windows where they are; only the repaint below is
  // needed.
  if (!wasShown || moved) place();
  ::InvalidateRect(bar_, nullptr, FALSE);
}

void PresenceWindow::displayChanged() {
  if (!shown_.shown) return;
  barLeft_ = -1;  // where the person dragged it may now be off the screen
  place();
}

void PresenceWindow::ring(double x, double y, const std::optional<MonitorArea>& monitor) {
  if (ring_ == nullptr) {
    registerClass(instance_, ringClass, &PresenceWindow::ringProc, nullptr);
    ring_ = ::CreateWindowExW(layerStyle | WS_EX_LAYERED | WS_EX_TRANSPARENT, ringClass, L"", WS_POPUP, 0, 0, 1, 1,
                              nullptr, nullptr, instance_, this);
    if (ring_ == nullptr) return;
    leftOut_[static_cast<std::size_t>(OwnWindow::ring)] = leaveOutOfCaptures(ring_);
  }
  const ScreenSize primary = dimensions();
  const RECT a = monitor ? RECT{monitor->x, monitor->y, monitor->x + monitor->width, monitor->y + monitor->height}
                         : RECT{0, 0, primary.width, primary.height};
  const int box = theme_.scale()(ringBox);
  // The same pixel that a click at these fractions would reach.
  const int cx = a.left + static_cast<int>(x * (a.right - a.left - 1) + 0.5);
  // Scaling by size - 1 keeps a fraction of 1 on the monitor. With a height of 1080, 1.0 gives
  // 1079.5, cut to 1079, the last row; 0.5 gives 540.
  const int cy = a.top + static_cast<int>(y * (a.bottom - a.top - 1) + 0.5);
  // A new point restarts the fade from full opacity, and SetTimer with the same id replaces the
  // running timer instead of adding one.
  ringShown_ = ::GetTickCount64();
  ::SetLayeredWindowAttributes(ring_, ringKey, 255, LWA_COLORKEY | LWA_ALPHA);
  ::SetWindowPos(ring_, HWND_TOPMOST, cx - box / 2, cy - box / 2, box, box, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  noteOwn(OwnWindow::ring, ring_);
  ::InvalidateRect(ring_, nullptr, TRUE);
  ::SetTimer(ring_, ringTimer, ringStep, nullptr);
}

void PresenceWindow::fadeRing() {
  const ULONGLONG gone = ::GetTickCount64() - ringShown_;
  if (gone >= ringFade) {
    ::KillTimer(ring_, ringTimer);
    ::ShowWindow(ring_, SW_HIDE);
    noteOwn(OwnWindow::ring, ring_);
    return;
  }
  // After 1000 ms this is 255 - 127 = 128. The check above keeps `gone` below 2000, so the value
  // stays within 1 to 255.
  const auto alpha = static_cast<BYTE>(255 - gone * 255 / ringFade);
  ::SetLayeredWindowAttributes(ring_, ringKey, alpha, LWA_COLORKEY | LWA_ALPHA);
}

void PresenceWindow::paintRing() {
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(ring_, &ps);
  if (dc != nullptr) {
    const Scale& s = theme_.scale();
    RECT all{};
    ::GetClientRect(ring_, &all);
    win::Brush key(::CreateSolidBrush(ringKey));
    if (key) ::FillRect(dc, &all, key.get());
    win::Pen pen(::CreatePen(PS_SOLID, s(ringLine), colorRef(app::palette::accent)));
    if (pen) {
      win::Selection withPen(dc, pen.get());
      win::Selection hollow(dc, ::GetStockObject(HOLLOW_BRUSH));
      // At a scale of one this is (48 - 40) / 2 = 4. The pen is centred on the outline and reaches
      // 2 units beyond it, so the line is not cut off.
      const int inset = (all.right - s(ringSize)) / 2;
      ::Ellipse(dc, inset, inset, all.right - inset, all.bottom - inset);
    }
  }
  ::EndPaint(ring_, &ps);
}

LRESULT CALLBACK PresenceWindow::ringProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* self = ownerOf(hwnd, message, l);
  // ring_ is still null while CreateWindowExW runs, so creation messages take the default path
  // below.
  if (self != nullptr && self->ring_ == hwnd) {
    switch (message) {
      case WM_PAINT: self->paintRing(); return 0;
      case WM_ERASEBKGND: return 1;
      case WM_TIMER: self->fadeRing(); return 0;
      default: break;
    }
  }
  return edgeProc(hwnd, message, w, l);
}

void PresenceWindow::drag(int screenX) {
  const RECT a = area();
  const int w = theme_.scale()(barWidth);
  // Pressed 100 pixels into the bar with the cursor now at 900, the left edge goes to 800. On a
  // 1920 pixel monitor with a 480 pixel bar it stops at 1440.
  barLeft_ = std::clamp<int>(screenX - dragOffset_, a.left, std::max<int>(a.left, a.right - w));
  ::SetWindowPos(bar_, nullptr, barLeft_, a.top, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
  noteOwn(OwnWindow::bar, bar_);
}

void PresenceWindow::paintBar() {
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(bar_, &ps);
  if (dc != nullptr) {
    const Scale& s = theme_.scale();
    using namespace app::palette;
    box(dc, s, 0, 0, barWidth, barHeight, shown_.colour);
    // Covers all but 2 units at the left, right and bottom, which stay in the frame's colour as a
    // border. The top has none, as it lies at the monitor's edge.
    box(dc, s, 2, 0, barWidth - 4, barHeight - 2, background);
    if (icon_ != nullptr) ::DrawIconEx(dc, s(10), s(6), icon_, s(24), s(24), 0, nullptr, DI_NORMAL);
    const bool timed = !shown_.timeLeft.empty();
    const int textWidth = (timed ? timeLeft : stopLeft) - 8 - textLeft;
    label(dc, s, shown_.text, textLeft, 0, textWidth, barHeight - 2, theme_.font(app::Font::strong), mainText,
          DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    if (timed) {
      label(dc, s, shown_.timeLeft, timeLeft, 0, timeWidth, barHeight - 2, theme_.font(app::Font::body), secondText,
            DT_VCENTER | DT_SINGLELINE | DT_RIGHT);
    }
  }
  ::EndPaint(bar_, &ps);
}

LRESULT CALLBACK PresenceWindow::barProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* self = ownerOf(hwnd, message, l);
  if (self == nullptr || self->bar_ != hwnd) return ::DefWindowProcW(hwnd, message, w, l);
  return self->barMessage(message, w, l);
}

LRESULT PresenceWindow::barMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_PAINT: paintBar(); return 0;
    // paintBar() covers the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_DRAWITEM: button(*reinterpret_cast<const DRAWITEMSTRUCT*>(l), theme_); return TRUE;
    case WM_GETOBJECT:
      // The object id is a 32-bit value that may or may not arrive sign-extended in a 64-bit `l`,
      // so only its low half is compared.
      if (static_cast<LONG>(static_cast<DWORD>(l)) != OBJID_CLIENT) return ::DefWindowProcW(bar_, message, w, l);
      return answerClientObject(bar_, w, source());
    case msgControlObject: return answerControlObject(reinterpret_cast<HWND>(l), w, source());
    case WM_COMMAND:
      if (LOWORD(w) == app::idStopPresence && onStop_) onStop_();
      return 0;
    case WM_LBUTTONDOWN:
      dragOffset_ = static_cast<short>(LOWORD(l));
      ::SetCapture(bar_);
      return 0;
    case WM_MOUSEMOVE:
      // A drag offset of 0 or more means that a drag is on. The cursor is read in screen
      // coordinates because client coordinates shift as the bar moves under it.
      if (dragOffset_ >= 0 && ::GetCapture() == bar_) {
        POINT at{};
        ::GetCursorPos(&at);
        drag(at.x);
      }
      return 0;
    case WM_LBUTTONUP:
      if (::GetCapture() == bar_) ::ReleaseCapture();
      return 0;
    // Sent after ReleaseCapture as well as when another window takes the capture, so each way a
    // drag can end resets the offset here.
    case WM_CAPTURECHANGED: dragOffset_ = -1; return 0;
    default: return ::DefWindowProcW(bar_, message, w, l);
  }
}

}  // namespace kolibrant::window
