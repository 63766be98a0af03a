#pragma once

#include <windows.h>

#include <utility>

// Owners for every Windows handle the program makes, so that a handle is released on
// every path by construction. None can be copied; all can be moved.
namespace kolibrant::win {

template <class Traits>
class Unique {
 public:
  using Handle = typename Traits::Handle;

  Unique() = default;
  explicit Unique(Handle handle) : handle_(handle) {}
  Unique(Unique&& other) noexcept : handle_(std::exchange(other.handle_, Handle{})) {}
  Unique& operator=(Unique&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, Handle{});
    }
    return *this;
  }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;
  ~Unique() { reset(); }

  [[nodiscard]] Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Handle{}; }
  void reset() {
    if (handle_ != Handle{}) Traits::close(std::exchange(handle_, Handle{}));
  }

 private:
  Handle handle_{};
};

template <class H>
struct GdiObjectTraits {
  using Handle = H;
  static void close(H handle) { ::DeleteObject(handle); }
};
struct MemoryDcTraits {
  using Handle = HDC;
  static void close(HDC dc) { ::DeleteDC(dc); }
};
// Kernel objects whose failure value is null (mutexes, events, threads), not
// INVALID_HANDLE_VALUE as for files.
struct KernelTraits {
  using Handle = HANDLE;
  static void close(HANDLE handle) { ::CloseHandle(handle); }
};
struct RegistryKeyTraits {
  using Handle = HKEY;
  static void close(HKEY key) { ::RegCloseKey(key); }
};
// Buffers that the system allocated for the caller and that the caller frees with LocalFree.
// A private font registration of AddFontMemResourceEx.
struct FontRegistrationTraits {
  using Handle = HANDLE;
  static void close(HANDLE fonts) { ::RemoveFontMemResourceEx(fonts); }
};
struct LocalMemoryTraits {
  using Handle = HLOCAL;
  static void close(HLOCAL memory) { ::LocalFree(memory); }
};
struct MenuTraits {
  using Handle = HMENU;
  static void close(HMENU menu) { ::DestroyMenu(menu); }
};

using Bitmap = Unique<GdiObjectTraits<HBITMAP>>;
using FontHandle = Unique<GdiObjectTraits<HFONT>>;
using Brush = Unique<GdiObjectTraits<HBRUSH>>;
using Pen = Unique<GdiObjectTraits<HPEN>>;
using FontRegistration = Unique<FontRegistrationTraits>;
using MemoryDc = Unique<MemoryDcTraits>;
using KernelHandle = Unique<KernelTraits>;
using RegistryKey = Unique<RegistryKeyTraits>;
using LocalMemory = Unique<LocalMemoryTraits>;
using Menu = Unique<MenuTraits>;

// A DC from GetDC, which must go back through ReleaseDC with the window it came from (no
// window: the whole screen).
class WindowDc {
 public:
  WindowDc() = default;
  WindowDc(HWND window, HDC dc) : window_(window), dc_(dc) {}
  WindowDc(WindowDc&& other) noexcept
      : window_(std::exchange(other.window_, nullptr)), dc_(std::exchange(other.dc_, nullptr)) {}
  WindowDc& operator=(WindowDc&& other) noexcept {
    if (this != &other) {
      reset();
      window_ = std::exchange(other.window_, nullptr);
      dc_ = std::exchange(other.dc_, nullptr);
    }
    return *this;
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() { reset(); }

  [[nodiscard]] HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  void reset() {
    if (dc_ != nullptr) ::ReleaseDC(window_, std::exchange(dc_, nullptr));
    window_ = nullptr;
  }

 private:
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

// An object selected into a DC. The object that was selected before goes back when the
// selection ends, or earlier through restore(): an object still selected somewhere can be
// neither read with GetDIBits nor deleted.
class Selection {
 public:
  using SelectFunction = HGDIOBJ (*)(HDC, HGDIOBJ);

  // Selects at once; an empty selection (false) when the system refused.
  Selection(HDC dc, HGDIOBJ object, SelectFunction select = &::SelectObject) : dc_(dc), select_(select) {
    HGDIOBJ previous = select_(dc, object);
    if (previous != nullptr && previous != HGDI_ERROR) previous_ = previous;
  }
  Selection(Selection&& other) noexcept
      : dc_(std::exchange(other.dc_, nullptr)),
        previous_(std::exchange(other.previous_, nullptr)),
        select_(other.select_) {}
  Selection& operator=(Selection&& other) noexcept {
    if (this != &other) {
      restore();
      dc_ = std::exchange(other.dc_, nullptr);
      previous_ = std::exchange(other.previous_, nullptr);
      select_ = other.select_;
    }
    return *this;
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() { restore(); }

  explicit operator bool() const { return previous_ != nullptr; }
  void restore() {
    if (previous_ != nullptr) select_(dc_, std::exchange(previous_, nullptr));
  }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  SelectFunction select_ = &::SelectObject;
};

}  // namespace kolibrant::win
