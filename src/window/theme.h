#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "app/core/ports.h"
#include "winapi/handles.h"

// The program's dark theme on GDI: the embedded fonts, the eight fonts made from them and
// the two long-lived brushes. UI thread only.
namespace kolibrant::window {

// Units to pixels for one screen density: (v * dpi + 48) / 96.
struct Scale {
  int dpi = 96;
  [[nodiscard]] int operator()(int units) const { return (units * dpi + 48) / 96; }
};

// The embedded Archivo fonts, registered for this process only. Either all three are
// registered, or none is and the face is "Segoe UI": the program never mixes the two.
class ThemeFonts {
 public:
  // Registers the RCDATA fonts of the running module; every failure falls back.
  static ThemeFonts load(HMODULE module);
  // "Archivo" or "Segoe UI".
  [[nodiscard]] const std::wstring& face() const { return face_; }
  // "Archivo Black" with Archivo; otherwise the face itself (drawn at weight 900).
  [[nodiscard]] std::wstring blackFace() const;

 private:
  std::wstring face_ = L"Segoe UI";
  std::vector<win::FontRegistration> registrations_;
};

class Theme {
 public:
  // Makes the fonts and the brushes; call once the screen density is known.
  Theme(HMODULE module, Scale scale);
  Theme(const Theme&) = delete;
  Theme& operator=(const Theme&) = delete;
  // The theme resources go in the order fonts, brushes, registrations.
  ~Theme();

  [[nodiscard]] HFONT font(app::Font which) const;
  [[nodiscard]] HBRUSH fieldBrush() const { return fieldBrush_.get(); }
  [[nodiscard]] HBRUSH backgroundBrush() const { return backgroundBrush_.get(); }
  [[nodiscard]] const Scale& scale() const { return scale_; }
  [[nodiscard]] const std::wstring& face() const { return fonts_.face(); }

  // Frees everything early (at the end of `run`); safe to call twice.
  void release();

 private:
  Scale scale_;
  ThemeFonts fonts_;
  std::array<win::FontHandle, 8> handles_;
  win::Brush fieldBrush_;
  win::Brush backgroundBrush_;
};

// Switches a standard control's visual styles off and sizes its parts (combo box rows, edit
// margins), so that it takes the theme's colours.
void themeControl(HWND control, std::wstring_view className, const Scale& scale);
// Asks for a dark title bar where the system offers one.
void darkTitleBar(HWND window);

}  // namespace kolibrant::window
