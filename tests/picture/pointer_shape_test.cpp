/*
 * Covers a mouse pointer's way from cursor bits to the viewer. Masks or colours become a
 * PointerShape, which is encoded to a body, decoded within strict bounds and named by an id that
 * follows from its content. A place header carries the position and that id, and PointerTracker
 * joins the two: a look yields the place, and the id in it fetches the body. The builders below
 * can also make shapes and bodies that break the rules, to show that they are refused.
 */
#include <gtest/gtest.h>

#include "picture/pointer_place.h"
#include "picture/pointer_shape.h"
#include "picture/pointer_tracker.h"

using namespace kolibrant;

namespace {

// Does not check the hot spot, so a test can build a shape that may not be encoded.
PointerShape solid(int width, int height, int hotX, int hotY) {
  PointerShape shape{width, height, hotX, hotY, {}};
  shape.bgra.assign(static_cast<std::size_t>(width) * height * 4, 0x80);
  return shape;
}

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A body with the given header fields and `pixels` bytes after them.
std::string body(int width, int height, int hotX, int hotY, std::size_t pixels, std::string_view magic = "KPS1") {
  std::string out(magic);
  // Each field is two bytes, high byte first, so 256 becomes 01 00. With the four bytes of magic
  // the header is 12 bytes long.
  for (int field : {width, height, hotX, hotY}) {
    out.push_back(static_cast<char>((field >> 8) & 0xFF));
    out.push_back(static_cast<char>(field & 0xFF));
  }
  // The count is separate from width and height so that a body can claim more or fewer pixels than
  // it holds.
  out.append(pixels, '\x40');
  return out;
}

}  // namespace

TEST(PointerShape, ABodyIsReadOnlyWithinItsBounds) {
  struct Case {
    const char* name;
    std::string body;
    bool read;
  };
  // Each refused body breaks one rule: the oversized ones carry the right number of pixel bytes,
  // so only the 257 can be the reason. A hot spot must be below the width and height, so 8 is
  // already outside an 8 by 8 image.
  const Case cases[] = {
      {"smallest", body(1, 1, 0, 0, 4), true},
      {"arrow", body(32, 32, 0, 0, 32 * 32 * 4), true},
      {"largest", body(256, 256, 255, 255, 256 * 256 * 4), true},
      {"too wide", body(257, 1, 0, 0, 257 * 4), false},
      {"too tall", body(1, 257, 0, 0, 257 * 4), false},
      {"no width", body(0, 1, 0, 0, 0), false},
      {"hot spot right of the image", body(8, 8, 8, 0, 8 * 8 * 4), false},
      {"hot spot below the image", body(8, 8, 0, 8, 8 * 8 * 4), false},
      {"a pixel short", body(8, 8, 0, 0, 8 * 8 * 4 - 4), false},
      {"a byte after the pixels", body(8, 8, 0, 0, 8 * 8 * 4 + 1), false},
      {"other magic", body(8, 8, 0, 0, 8 * 8 * 4, "KPS2"), false},
      {"header cut short", body(8, 8, 0, 0, 0).substr(0, 11), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shape = decodePointerShape(bytes(c.body));
    EXPECT_EQ(static_cast<bool>(shape), c.read);
    if (shape) {
      // Encoding again must give the same bytes, so reading has neither dropped nor adjusted
      // anything.
      EXPECT_EQ(encodePointerShape(*shape), c.body);
    }
  }
}

TEST(PointerShape, AShapeTravelsWholeAndItsIdFollowsItsBits) {
  PointerShape shape = solid(12, 20, 3, 4);
  shape.bgra[5] = 0x11;
  auto back = decodePointerShape(bytes(encodePointerShape(shape)));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, shape);
  const std::string id = pointerShapeId(shape);
  EXPECT_TRUE(validShapeId(id)) << id;
  EXPECT_EQ(pointerShapeId(*back), id);
  PointerShape otherPixel = shape;
  // One flipped bit is enough to need another id; otherwise a viewer could keep showing an
  // outdated shape under the old one.
  otherPixel.bgra[6] ^= 1;
  PointerShape otherHotSpot = shape;
  otherHotSpot.hotX = 4;
  EXPECT_NE(pointerShapeId(otherPixel), id);
  EXPECT_NE(pointerShapeId(otherHotSpot), id);
  // A hot spot at column 12 of a 12-wide shape is just outside. The encoder reports this with an
  // empty body.
  EXPECT_TRUE(encodePointerShape(solid(12, 20, 12, 0)).empty());  // a shape that cannot travel
}

TEST(PointerShape, MonochromeMasksBecomeBlackWhiteAndAnEdgedInvert) {
  // One row of five: screen, black, white, screen, inverted.
  const std::uint8_t andMask[] = {1, 0, 0, 1, 1};
  // The masks hold one byte per pixel here and are read as pairs of and, xor: 0,0 is black, 0,1
  // white, 1,0 see-through and 1,1 inverted.
  const std::uint8_t xorMask[] = {0, 0, 1, 0, 1};
  const PointerShape shape = shapeFromMasks(5, 1, andMask, xorMask, 1, 0);
  ASSERT_TRUE(validShape(shape));
  const auto pixel = [&](int x) {
    return std::vector<std::uint8_t>(shape.bgra.begin() + x * 4, shape.bgra.begin() + x * 4 + 4);
  };
  using P = std::vector<std::uint8_t>;
  EXPECT_EQ(pixel(0), (P{0, 0, 0, 0}));          // see-through, away from the inverted pixel
  EXPECT_EQ(pixel(1), (P{0, 0, 0, 255}));        // black
  EXPECT_EQ(pixel(2), (P{255, 255, 255, 255}));  // white
  EXPECT_EQ(pixel(3), (P{255, 255, 255, 255}));  // see-through beside the inverted one: its edge
  EXPECT_EQ(pixel(4), (P{0, 0, 0, 255}));        // inverted, drawn black
}

// The mask counts only when every alpha byte is zero: 0 then gives alpha 255 and 1 gives 0, with
// the colours kept in both cases.
TEST(PointerShape, AColourPointerWithoutAlphaTakesItFromItsMask) {
  const std::uint8_t colours[] = {10, 20, 30, 0, 40, 50, 60, 0};
  const std::uint8_t mask[] = {0, 1};
  const PointerShape opaque = shapeFromColour(2, 1, colours, mask, 0, 0);
  EXPECT_EQ(opaque.bgra, (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 0}));
  // A single alpha of 128 switches the mask off: the first pixel stays at 128 where its mask would
  // have made it 255.
  const std::uint8_t withAlpha[] = {10, 20, 30, 128, 40, 50, 60, 0};
  const PointerShape blended = shapeFromColour(2, 1, withAlpha, mask, 0, 0);
  EXPECT_EQ(blended.bgra, (std::vector<std::uint8_t>(std::begin(withAlpha), std::end(withAlpha))));
}

TEST(PointerPlace, TheHeaderIsReadOnlyWhole) {
  const std::string id = pointerShapeId(solid(2, 2, 0, 0));
  struct Case {
    std::string header;
    std::optional<PointerPlace> place;
  };
  // Negative positions are valid, but a missing field, a number out of range such as 65536, or an
  // id in capitals or cut short refuses the whole header rather than yielding part of a place.
  const Case cases[] = {
      {"x=10, y=-3, shape=" + id, PointerPlace{true, 10, -3, id}},
      {"hidden", PointerPlace{}},
      {"x=10, y=3", std::nullopt},
      {"x=10, shape=" + id, std::nullopt},
      {"x=ten, y=3, shape=" + id, std::nullopt},
      {"x=65536, y=3, shape=" + id, std::nullopt},
      {"x=1, y=3, shape=ABCDEF0123456789", std::nullopt},
      {"x=1, y=3, shape=abc", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(parsePointerPlace(c.header), c.place);
    if (c.place) {
      EXPECT_EQ(parsePointerPlace(formatPointerPlace(*c.place)), c.place);
    }
  }
}

TEST(PointerTracker, AShapeIsReadForANewCursorAndAgainOnceItsTimeIsUp) {
  struct Case {
    std::chrono::milliseconds reread;
    int readsForThreeLooks;  // the cursor is the same at every look
  };
  // With an hour between reads the three looks share one shape; with zero the time is up at every
  // look, giving three reads.
  for (const Case c : {Case{std::chrono::hours(1), 1}, Case{std::chrono::milliseconds(0), 3}}) {
    int reads = 0;
    PointerTracker tracker(
        {[] { return PointerLook{true, 5, 6, 42}; },
         [&](std::uint64_t) -> std::optional<PointerShape> {
           PointerShape shape = solid(2, 2, 0, 0);
           // The counter goes into the first pixel byte, so each read yields different content and
           // therefore a different id.
           shape.bgra[0] = static_cast<std::uint8_t>(++reads);  // its program redraws it each time
           return shape;
         }},
        c.reread);
    std::vector<std::string> ids;
    for (int look = 0; look < 3; ++look) ids.push_back(tracker.look(1, 2).shape);
    EXPECT_EQ(reads, c.readsForThreeLooks);
    // The cursor is at 5 and the look is given 1, so the place is 5 - 1 = 4. This look may read
    // the shape again, so it has to come after the count is checked.
    EXPECT_EQ(tracker.look(1, 2).x, 4);
    // A shape that changed has another name, and the host still gives each it named lately.
    EXPECT_EQ(ids[0] != ids[2], c.readsForThreeLooks > 1);
    // With three reads the first two ids belong to shapes already replaced, yet each must still
    // fetch the very shape it was made from.
    for (const std::string& id : ids) {
      auto body = tracker.body(id);
      ASSERT_TRUE(body);
      auto shape = decodePointerShape(bytes(*body));
      ASSERT_TRUE(shape);
      EXPECT_EQ(pointerShapeId(*shape), id);
    }
  }
}
