#include "window/theme.h"




#include "resource_ids.h"
#include "app/look/palette.h"
#include "window/draw.h"

namespace kolibrant::window {
namespace {

constexpr int fontResources[] = {KOLIBRANT_FONT_REGULAR, KOLIBRANT_FONT_BOLD, KOLIBRANT_FONT_BLACK};

// One RCDATA font registered privately; empty when the resource or the system refused.
win::FontRegistration registerFont(HMODULE module, int id) {
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (found == nullptr) return {};
  HGLOBAL loaded = ::LoadResource(module, found);
  const DWORD size = ::SizeofResource(module, found);
  void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (bytes == nullptr || size == 0) return {};
  DWORD installed = 0;
  return win::FontRegistration(::AddFontMemResourceEx(bytes, size, nullptr, &installed));
}

struct FontRow {
  int height;  // units
  int weight;
  enum Face { theme, black, code } face;
};
// In the order of app::Font.
constexpr FontRow fontRows[] = {
    {16, 400, FontRow::theme},  // control
    {29, 900, FontRow::black},  // brand
    {23, 700, FontRow::theme},  // heading
    {36, 900, FontRow::black},  // hero
    {16, 400, FontRow::theme},  // body
    {16, 700, FontRow::theme},  // strong
    {14, 400, FontRow::theme},  // small
    {14, 400, FontRow::code},   // code
};

win::FontHandle makeFont(int heightPixels, int weight, const std::wstring& face) {
  return win::FontHandle(::CreateFontW(-heightPixels, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                       DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
}

// A function of a system library that may be missing on older systems (or under Wine).
template <class Function>
Function optionalFunction(const wchar_t* library, const char* name) {
  HMODULE module = ::LoadLibraryW(library);  // kept for the process's life
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

ThemeFonts ThemeFonts::load(HMODULE module) {
  ThemeFonts fonts;
  for (int id : fontResources) {
    win::FontRegistration registration = registerFont(module, id);
    // Those registered before go again with the vector: all or nothing.
    if (!registration) return {};
    fonts.registrations_.push_back(std::move(registration));
  }
  fonts.face_ = L"Archivo";
  return fonts;
}

std::wstring ThemeFonts::blackFace() const { return face_ == L"Archivo" ? L"Archivo Black" : face_; }

Theme::Theme(HMODULE module, Scale scale) : scale_(scale), fonts_(ThemeFonts::load(module)) {
  for (std::size_t i = 0; i < handles_.size(); ++i) {
    const FontRow& row = fontRows[i];
    const std::wstring face = row.face == FontRow::theme   ? fonts_.face()
                              : row.face == FontRow::black ? fonts_.blackFace()
                                                           : std::wstring(L"Consolas");
    // The embedded Archivo Black is the regular weight of a family of its own (weight class
    // 400): asked for at 900, GDI would embolden its black glyphs once more, widening them and
    // closing the gap above the i ("Kollbrant"). The fallback face keeps the table's weight.
    const int weight = face == L"Archivo Black" ? FW_NORMAL : row.weight;
    handles_[i] = makeFont(scale_(row.height), weight, face);
  }
  fieldBrush_ = win::Brush(::CreateSolidBrush(colorRef(0x24252B)));
  backgroundBrush_ = win::Brush(::CreateSolidBrush(colorRef(app::palette::background)));
}

Theme::~Theme() { release(); }

void Theme::release() {
  for (auto& handle : handles_) handle.reset();
  fieldBrush_.reset();
  backgroundBrush_.reset();
  fonts_ = ThemeFonts();
}

HFONT Theme::font(app::Font which) const { return handles_.at(static_cast<std::size_t>(which)).get(); }

void themeControl(HWND control, std::wstring_view className, const Scale& scale) {
  using SetWindowThemeFunction = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  static const auto setWindowTheme = optionalFunction<SetWindowThemeFunction>(L"uxtheme.dll", "SetWindowTheme");
  if (setWindowTheme != nullptr) setWindowTheme(control, L"", L"");
  if (className == L"COMBOBOX") {
    ::SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), scale(29));
    ::SendMessageW(control, CB_SETITEMHEIGHT, 0, scale(27));
  } else if (className == L"EDIT") {
    ::SendMessageW(control, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(scale(10), scale(10)));
  }
}

void darkTitleBar(HWND window) {
  using DwmSetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static const auto setAttribute =
      optionalFunction<DwmSetWindowAttributeFunction>(L"dwmapi.dll", "DwmSetWindowAttribute");
  if (setAttribute == nullptr) return;
  const BOOL dark = TRUE;
  setAttribute(window, 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &dark, sizeof dark);
}

}  // namespace kolibrant::window
