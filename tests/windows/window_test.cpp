// The theme and the child controls on real GDI and user32 under Wine: drawing into a
// 32-bit picture and reading its pixels back.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "app/core/ids.h"
#include "windows/gdi_objects.h"
#include "window/child_controls.h"
#include "window/draw.h"
#include "window/fatal.h"
#include "window/gdi_canvas.h"
#include "window/theme.h"

namespace kolibrant::window {
namespace {

// A top-down 32-bit picture selected into a memory DC, with its pixels readable as 0xRRGGBB.
class Picture {
 public:
  Picture(int w, int h) : w_(w) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    dc_ = win::MemoryDc(::CreateCompatibleDC(nullptr));
    bitmap_ = win::Bitmap(::CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits_, nullptr, 0));
    selected_.emplace(dc_.get(), bitmap_.get());
    fill(dc_.get(), RECT{0, 0, w, h}, 0x000000);
  }
  [[nodiscard]] HDC dc() const { return dc_.get(); }
  [[nodiscard]] app::Colour at(int x, int y) const {
    ::GdiFlush();
    return static_cast<const std::uint32_t*>(bits_)[y * w_ + x] & 0xFFFFFF;
  }

 private:
  int w_;
  void* bits_ = nullptr;
  win::MemoryDc dc_;
  win::Bitmap bitmap_;
  std::optional<win::Selection> selected_;
};

TEST(GdiCanvas, ThePointerKeepsItsOwnPixelsOverAPictureScaledUp) {
  // A 2 x 2 picture blown up to 200 x 200 in green; on it an 8 x 8 pointer whose left half
  // is opaque red, its right half see-through but for one grey pixel at half alpha.
  Picture picture(200, 200);
  Theme theme(::GetModuleHandleW(nullptr), Scale{96});
  GdiCanvas canvas(picture.dc(), theme, nullptr);
  app::bitmap green{2, 2, PixelBuffer(2 * 2 * 4)};
  for (std::size_t i = 0; i < green.pixels.size(); i += 4) {
    green.pixels[i] = green.pixels[i + 2] = green.pixels[i + 3] = 0;
    green.pixels[i + 1] = 0xFF;  // BGRA
  }
  canvas.frame(green, app::rect{0, 0, 200, 200}, app::rect{0, 0, 200, 200});
  PointerShape shape{8, 8, 0, 0, std::vector<std::uint8_t>(8 * 8 * 4, 0)};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 4; ++x) {
      std::uint8_t* p = &shape.bgra[(y * 8 + x) * 4];
      p[2] = 0xFF;
      p[3] = 0xFF;
    }
  }
  std::uint8_t* half = &shape.bgra[(3 * 8 + 6) * 4];
  std::fill_n(half, 4, std::uint8_t{0x80});
  canvas.pointer(shape, 50, 60, app::rect{0, 0, 200, 200});
  EXPECT_EQ(picture.at(50, 60), 0xFF0000u);  // the shape's first pixel on its corner
  EXPECT_EQ(picture.at(53, 67), 0xFF0000u);
  EXPECT_EQ(picture.at(54, 60), 0x00FF00u);  // see-through: the picture shows
  EXPECT_EQ(picture.at(49, 60), 0x00FF00u);  // one pixel to each side of the shape
  EXPECT_EQ(picture.at(50, 68), 0x00FF00u);  // its own 8 pixels, not scaled with the picture
  // Half of grey 0x80 over half of green.
  const app::Colour blended = picture.at(56, 63);
  EXPECT_NEAR(static_cast<int>(blended >> 16), 0x40, 2);
  EXPECT_NEAR(static_cast<int>((blended >> 8) & 0xFF), 0x40 + 0x80, 2);
  EXPECT_NEAR(static_cast<int>(blended & 0xFF), 0x40, 2);
  // Outside its clip nothing is drawn.
  canvas.pointer(shape, 100, 100, app::rect{0, 0, 102, 200});
  EXPECT_EQ(picture.at(101, 100), 0xFF0000u);
  EXPECT_EQ(picture.at(102, 100), 0x00FF00u);
}

TEST(Theme, ColoursSwapRedAndBlueForWindows) {
  EXPECT_EQ(colorRef(0xDC0030), 0x3000DCu);
  EXPECT_EQ(colorRef(0x123456), 0x563412u);
}

TEST(Theme, BoxesAreScaledFromTheirSumsSoNeighboursMeet) {
  Picture picture(8, 4);
  const Scale at144{144};
  box(picture.dc(), at144, 1, 0, 1, 1, 0xFF2148);  // pixels 2 up to 3 (exclusive)
  box(picture.dc(), at144, 2, 0, 1, 1, 0x36373E);  // 3 up to 5: no gap between the two
  EXPECT_EQ(picture.at(1, 0), 0x000000u);
  EXPECT_EQ(picture.at(2, 0), 0xFF2148u);
  EXPECT_EQ(picture.at(3, 0), 0x36373Eu);
  EXPECT_EQ(picture.at(4, 0), 0x36373Eu);
  EXPECT_EQ(picture.at(5, 0), 0x000000u);
}

TEST(Theme, CardHasABorderOneUnitWide) {
  Picture picture(20, 20);
  card(picture.dc(), Scale{96}, 2, 2, 10, 10);
  EXPECT_EQ(picture.at(2, 2), 0x36373Eu);
  EXPECT_EQ(picture.at(11, 11), 0x36373Eu);
  EXPECT_EQ(picture.at(3, 3), 0x191A1Fu);
  EXPECT_EQ(picture.at(12, 12), 0x000000u);
}

TEST(Theme, WithoutEmbeddedFontsEveryFaceFallsBackTogether) {
  // This test program carries no font resources.
  ThemeFonts fonts = ThemeFonts::load(::GetModuleHandleW(nullptr));
  EXPECT_EQ(fonts.face(), L"Segoe UI");
  EXPECT_EQ(fonts.blackFace(), L"Segoe UI");
}

TEST(Theme, MakesAllEightFontsAndBothBrushesAndFreesThem) {
  const auto before = wintest::gdiObjectCount();
  {
    Theme theme(::GetModuleHandleW(nullptr), Scale{120});
    for (int i = 0; i < 8; ++i) EXPECT_NE(theme.font(static_cast<app::Font>(i)), nullptr) << i;
    EXPECT_NE(theme.fieldBrush(), nullptr);
    EXPECT_NE(theme.backgroundBrush(), nullptr);
    LOGFONTW hero{};
    ::GetObjectW(theme.font(app::Font::hero), sizeof hero, &hero);
    EXPECT_EQ(hero.lfHeight, -45);  // scale(36) at 120 dpi
    EXPECT_EQ(hero.lfWeight, 900);
    LOGFONTW code{};
    ::GetObjectW(theme.font(app::Font::code), sizeof code, &code);
    EXPECT_EQ(std::wstring(code.lfFaceName), L"Consolas");
  }
  if (before) {
    EXPECT_EQ(wintest::gdiObjectCount(), before);
  }
}

// The program's own resources (icon, fonts), read from kolibrant.exe in the build folder
// beside the tests: the fonts are fetched at build time and only the program embeds them.
class ProgramResources {
 public:
  ProgramResources() {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    path.resize(path.find_last_of(L'\\'));             // ...\tests
    path.resize(path.find_last_of(L'\\') + 1);         // the build folder
    path += L"src\\kolibrant.exe";
    module_ = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  }
  ~ProgramResources() {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  ProgramResources(const ProgramResources&) = delete;
  ProgramResources& operator=(const ProgramResources&) = delete;
  [[nodiscard]] HMODULE module() const { return module_; }

 private:
  HMODULE module_ = nullptr;
};

int textWidth(const Theme& theme, app::Font font, const wchar_t* text) {
  win::MemoryDc dc(::CreateCompatibleDC(nullptr));
  HGDIOBJ old = ::SelectObject(dc.get(), theme.font(font));
  SIZE size{};
  ::GetTextExtentPoint32W(dc.get(), text, static_cast<int>(std::wcslen(text)), &size);
  ::SelectObject(dc.get(), old);
  return size.cx;
}

TEST(Theme, TheEmbeddedBlackFaceKeepsItsOwnWeight) {
  ProgramResources program;
  ASSERT_NE(program.module(), nullptr) << "kolibrant.exe is built before these tests";
  Theme theme(program.module(), Scale{96});
  ASSERT_EQ(theme.face(), L"Archivo");
  // Emboldened once more, the black glyphs grow wider and the i loses its dot ("Kollbrant").
  // The home headline gives "Jouw pc." 180 units before "Jouw controle." begins.
  EXPECT_LE(textWidth(theme, app::Font::hero, L"Jouw pc."), 180);
}

// One owner-drawn button of 120 x 40 pixels drawn as WM_DRAWITEM would ask.
struct DrawnButton {
  Picture picture{120, 40};
  DrawnButton(const Theme& theme, int id, UINT state) {
    HWND owner = ::CreateWindowExW(0, L"BUTTON", L"Toestaan", BS_OWNERDRAW, 0, 0, 120, 40, nullptr, nullptr, nullptr,
                                   nullptr);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(id);
    item.itemState = state;
    item.hwndItem = owner;
    item.hDC = picture.dc();
    item.rcItem = RECT{0, 0, 120, 40};
    button(item, theme);
    ::DestroyWindow(owner);
  }
};

TEST(Theme, ButtonsTakeTheirKindsColoursAndPressedOnesTurnDarkRed) {
  Theme theme(::GetModuleHandleW(nullptr), Scale{96});
  struct Case {
    int id;
    UINT state;
    app::Colour fill, border;
  } cases[] = {
      {app::idAllow, 0, 0xDC0030, 0xDC0030},
      {app::idDeny, 0, 0x24252B, 0x36373E},
      {app::idRevoke, 0, 0x24252B, 0xFF2148},
      {app::idDeny, ODS_SELECTED, 0x92001D, 0x36373E},
      {app::idRevoke, ODS_SELECTED, 0x92001D, 0xFF2148},
  };
  for (const Case& c : cases) {
    DrawnButton drawn(theme, c.id, c.state);
    EXPECT_EQ(drawn.picture.at(0, 0), 0x101114u) << c.id;   // the corner shows the window background
    EXPECT_EQ(drawn.picture.at(8, 20), c.fill) << c.id;     // inside, left of the caption
    EXPECT_EQ(drawn.picture.at(0, 20), c.border) << c.id;   // the left edge
  }
}

TEST(Theme, AFocusedButtonShowsItsFocusRectangleThreePixelsIn) {
  Theme theme(::GetModuleHandleW(nullptr), Scale{96});
  DrawnButton plain(theme, app::idDeny, 0);
  DrawnButton focused(theme, app::idDeny, ODS_FOCUS);
  int changed = 0;
  for (int x = 3; x < 117; ++x) changed += plain.picture.at(x, 3) != focused.picture.at(x, 3) ? 1 : 0;
  EXPECT_GT(changed, 20);
  EXPECT_EQ(plain.picture.at(60, 2), focused.picture.at(60, 2));
}

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override { ::DestroyWindow(parent_); }
  HWND parent_ = nullptr;
  Theme theme_{::GetModuleHandleW(nullptr), Scale{96}};
};

TEST_F(Controls, EditsGetAFlatBorderInsteadOfTheSunkenEdge) {
  ChildControls controls(parent_, ::GetModuleHandleW(nullptr), theme_);
  controls.create(app::idCode, "EDIT", "", 0x0080, WS_EX_CLIENTEDGE);
  HWND edit = controls.handle(app::idCode);
  ASSERT_NE(edit, nullptr);
  // (The edit takes WS_BORDER over and draws the flat border itself, so the style bit is gone.)
  EXPECT_EQ(::GetWindowLongW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  EXPECT_NE(::GetWindowLongW(edit, GWL_STYLE) & WS_TABSTOP, 0);
  EXPECT_FALSE(::IsWindowVisible(edit));  // only placing shows a control
  EXPECT_EQ(::GetDlgCtrlID(edit), app::idCode);
}

TEST_F(Controls, TextsCrossAsUtf8AndUnknownIdsAreEmpty) {
  ChildControls controls(parent_, ::GetModuleHandleW(nullptr), theme_);
  controls.create(app::idCopy, "BUTTON", "Code kopiëren", BS_OWNERDRAW, 0);
  EXPECT_EQ(controls.text(app::idCopy), "Code kopiëren");
  controls.setText(app::idCopy, std::string("a\0b", 3));  // NULs never cut a text short
  EXPECT_EQ(controls.text(app::idCopy), "ab");
  EXPECT_EQ(controls.text(999), "");
}

TEST_F(Controls, CombosAndListsKeepItemsAndSelection) {
  ChildControls controls(parent_, ::GetModuleHandleW(nullptr), theme_);
  controls.create(app::idMode, "COMBOBOX", "", CBS_DROPDOWNLIST, 0);
  controls.create(app::idHelpers, "LISTBOX", "", 0, 0);
  for (int id : {app::idMode, app::idHelpers}) {
    EXPECT_EQ(controls.selection(id), -1);
    controls.addItem(id, "Alleen meekijken");
    controls.addItem(id, "Meekijken en bedienen");
    controls.select(id, 1);
    EXPECT_EQ(controls.selection(id), 1);
    controls.clearItems(id);
    EXPECT_EQ(controls.selection(id), -1);
  }
}

TEST_F(Controls, PlacingMovesAndShowsAndHidingHides) {
  ChildControls controls(parent_, ::GetModuleHandleW(nullptr), theme_);
  controls.create(app::idShare, "BUTTON", "Scherm delen", BS_OWNERDRAW, 0);
  ::ShowWindow(parent_, SW_SHOW);
  controls.place(app::idShare, app::rect{10, 20, 110, 62});
  HWND share = controls.handle(app::idShare);
  RECT r{};
  ::GetWindowRect(share, &r);
  ::MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 42);
  EXPECT_TRUE(::IsWindowVisible(share));
  controls.hide(app::idShare);
  EXPECT_FALSE(::IsWindowVisible(share));
}

TEST_F(Controls, ACheckBoxKeepsItsStateAndControlsCanBeDisabled) {
  ChildControls controls(parent_, ::GetModuleHandleW(nullptr), theme_);
  controls.create(app::idAutostart, "BUTTON", "Kolibrant starten na aanmelden bij Windows", BS_AUTOCHECKBOX, 0);
  EXPECT_FALSE(controls.checked(app::idAutostart));
  controls.setChecked(app::idAutostart, true);
  EXPECT_TRUE(controls.checked(app::idAutostart));
  controls.enable(app::idAutostart, false);
  EXPECT_FALSE(::IsWindowEnabled(controls.handle(app::idAutostart)));
}

TEST_F(Controls, AControlWindowsRefusesIsFatalWithItsClassName) {
  ChildControls controls(parent_, ::GetModuleHandleW(nullptr), theme_);
  try {
    controls.create(app::idText, "NOSUCHCLASS", "", 0, 0);
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Windows-onderdeel kon niet worden geopend: NOSUCHCLASS");
  }
}

}  // namespace
}  // namespace kolibrant::window
