/*
 * Reads pointers back through readPointerShape, which gives size, hot spot and BGRA pixels for a
 * cursor handle, and readPointer, which gives the pointer's place and handle. One cursor is built
 * bit by bit, so its pixels are known; the system's arrow is compared with what GetIconInfo says
 * about it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

#include "screen/screen_windows.h"
#include "winapi/handles.h"

namespace kolibrant {
namespace {

// Lets win::Unique destroy a cursor made with CreateCursor; a shared one such as the arrow must
// not be put in it.
struct CursorTraits {
  using Handle = HCURSOR;
  static void close(HCURSOR cursor) { ::DestroyCursor(cursor); }
};

std::uint64_t handleOf(HCURSOR cursor) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cursor)); }

std::array<std::uint8_t, 4> pixel(const PointerShape& shape, int x, int y) {
  // Rows follow each other without padding: pixel (5, 5) of a 16-pixel-wide shape starts at byte
  // (5 * 16 + 5) * 4 = 340.
  const std::uint8_t* p = &shape.bgra[static_cast<std::size_t>(y * shape.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Sets pixel (x, y) of a 16-pixel-wide 1-bit plane (two bytes a row, the first pixel in the
// highest bit).
void setBit(std::vector<std::uint8_t>& plane, int x, int y, bool on) {
  // Pixel (10, 10) is in byte 10 * 2 + 10 / 8 = 21, at bit 0x80 >> 2 = 0x20.
  std::uint8_t& byte = plane[static_cast<std::size_t>(y * 2 + x / 8)];
  const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
  byte = on ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
}

TEST(Pointer, AMonochromeCursorReadsAsItsMasksWithTheInvertedPartEdged) {
  // AND bits of one with XOR bits of zero leave the screen as it is, so the cursor starts out
  // fully transparent.
  std::vector<std::uint8_t> andPlane(16 * 2, 0xFF), xorPlane(16 * 2, 0x00);
  setBit(andPlane, 2, 2, false);  // black
  setBit(andPlane, 5, 5, false);  // white
  setBit(xorPlane, 5, 5, true);
  setBit(xorPlane, 10, 10, true);  // inverts the screen
  HCURSOR made = ::CreateCursor(::GetModuleHandleW(nullptr), 3, 5, 16, 16, andPlane.data(), xorPlane.data());
  ASSERT_NE(made, nullptr);
  win::Unique<CursorTraits> cursor(made);
  auto shape = readPointerShape(handleOf(cursor.get()));
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->width, 16);
  EXPECT_EQ(shape->height, 16);
  EXPECT_EQ(shape->hotX, 3);
  EXPECT_EQ(shape->hotY, 5);
  using P = std::array<std::uint8_t, 4>;
  EXPECT_EQ(pixel(*shape, 2, 2), (P{0, 0, 0, 255}));
  EXPECT_EQ(pixel(*shape, 5, 5), (P{255, 255, 255, 255}));
  // A pixel with alpha cannot invert what is under it, so the inverted one is expected as black
  // with a white neighbour.
  EXPECT_EQ(pixel(*shape, 10, 10), (P{0, 0, 0, 255}));
  EXPECT_EQ(pixel(*shape, 9, 10), (P{255, 255, 255, 255}));
  EXPECT_EQ(pixel(*shape, 0, 0)[3], 0);
}

TEST(Pointer, TheArrowReadsAtItsOwnSizeAndHotSpot) {
  HCURSOR arrow = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);  // shared: never destroyed
  ASSERT_NE(arrow, nullptr);
  ICONINFO icon{};
  ASSERT_TRUE(::GetIconInfo(arrow, &icon));
  // GetIconInfo hands out new bitmaps that the caller must delete, so both go straight into
  // owners.
  win::Bitmap mask(icon.hbmMask);
  win::Bitmap colour(icon.hbmColor);
  BITMAP masks{};
  ASSERT_NE(::GetObjectW(mask.get(), sizeof masks, &masks), 0);
  auto shape = readPointerShape(handleOf(arrow));
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->width, masks.bmWidth);
  // A cursor without a colour bitmap keeps its AND and XOR masks one above the other, so a
  // 32-pixel-high shape has a mask of 64 rows.
  EXPECT_EQ(shape->height, colour ? masks.bmHeight : masks.bmHeight / 2);
  EXPECT_EQ(shape->hotX, static_cast<int>(icon.xHotspot));
  EXPECT_EQ(shape->hotY, static_cast<int>(icon.yHotspot));
  // Some of it is drawn, some lets the screen through.
  int opaque = 0;
  for (int y = 0; y < shape->height; ++y) {
    for (int x = 0; x < shape->width; ++x) opaque += pixel(*shape, x, y)[3] == 255 ? 1 : 0;
  }
  EXPECT_GT(opaque, 10);
  EXPECT_LT(opaque, shape->width * shape->height);
  // A zero handle gives no shape.
  EXPECT_FALSE(readPointerShape(0));
}

TEST(Pointer, ThePlaceIsReadWhereThePointerIs) {
  ASSERT_TRUE(::SetCursorPos(321, 234));
  const PointerLook look = readPointer();
  EXPECT_TRUE(look.shown);
  EXPECT_EQ(look.x, 321);
  EXPECT_EQ(look.y, 234);
  EXPECT_NE(look.cursor, 0u);
}

}  // namespace
}  // namespace kolibrant
