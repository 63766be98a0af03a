/*
 * Runs a real host on a fake screen and a fake pointer and checks what a joined viewer learns of
 * the pointer: its place with each answer, its shape by a separate request, and whether the
 * capture was asked to draw it in instead. The host calls the fakes while the test changes or
 * reads them, hence the mutex and the atomics. Where a pointer is shared, that happens after the
 * host starts and before anyone joins. Counting shape reads shows when a remembered shape was used
 * again.
 */
#include <atomic>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "picture/pointer_place.h"
#include "session/viewer.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

// This pc's pointer as a test moves it, counting the shapes the host reads.
class FakePointer {
 public:
  // Hands out two callbacks, one for the current look and one for the shape of a given cursor.
  // Both keep `this`, so the tests declare the pointer before the host, which makes it outlive
  // their handle to the host.
  PointerSource source() {
    return {[this] {
              std::lock_guard lock(mu_);
              return look_;
            },
            [this](std::uint64_t cursor) -> std::optional<PointerShape> {
              ++shapeReads;
              // Four by six pixels of four bytes each, with the hot spot at 1, 2. The tests check
              // that 2 as hotY.
              PointerShape shape{4, 6, 1, 2, std::vector<std::uint8_t>(4 * 6 * 4, 0)};
              shape.bgra[0] = static_cast<std::uint8_t>(cursor);  // a shape for each cursor
              return shape;
            }};
  }
  void set(PointerLook look) {
    std::lock_guard lock(mu_);
    look_ = look;
  }
  std::atomic<int> shapeReads = 0;

 private:
  std::mutex mu_;
  // Tests that never call set() see a visible pointer at 30, 20 with cursor 7.
  PointerLook look_{true, 30, 20, 7};
};

// A still screen that records whether each capture was asked to draw the pointer in.
struct WishScreen {
  Image image = syntheticScreen(96, 64);
  std::atomic<int> captures = 0;
  std::atomic<bool> pointerDrawnIn = false;
  captureFunction function() {
    return [this](const CaptureWish& wish) -> Result<Image> {
      ++captures;
      // Holds the wish of the latest capture only; an earlier one is overwritten.
      pointerDrawnIn = wish.pointer;
      return image;
    };
  }
};

// Both fakes are taken by reference and used by the host's callbacks, so they have to live as long
// as the host does. `hold` is the longest the host may keep a request for a screen that stays the
// same.
std::shared_ptr<host> pointerHost(WishScreen& screen, FakePointer& pointer, std::chrono::milliseconds hold) {
  HostParts parts{.capture = screen.function()};
  parts.timings.frameHold.longest = hold;
  parts.timings.pointerReread = 1h;  // every read of a shape counted is one for a new cursor
  auto h = startHost(std::move(parts));
  h->sharePointer(pointer.source());
  return h;
}

// Returns null after recording a failure when dialling fails. ASSERT macros need a function
// returning void, so this one uses EXPECT and each caller asserts the result before using it.
std::shared_ptr<viewer> joined(const host& h, std::chrono::seconds wait, std::chrono::milliseconds timeout = 9s) {
  ViewerTimings t;
  t.frameWait = wait;
  t.frameTimeout = timeout;
  auto v = dial(Context(), h.invite().Address, h.invite().Fingerprint, h.invite().Secret, t);
  EXPECT_TRUE(v) << errorText(v);
  return v ? *v : nullptr;
}

}  // namespace

TEST(PointerApart, EveryAnswerNamesThePlaceAndTheShapeIsFetchedOnce) {
  WishScreen screen;
  FakePointer pointer;
  auto h = pointerHost(screen, pointer, 100ms);
  auto v = joined(*h, 0s);
  ASSERT_TRUE(v);
  auto first = v->refresh(Context());
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_TRUE(first->changed);
  EXPECT_FALSE(screen.pointerDrawnIn);
  EXPECT_TRUE(first->pointerApart);
  ASSERT_TRUE(first->pointer);
  EXPECT_EQ(first->pointer->x, 30);
  EXPECT_EQ(first->pointer->y, 20);
  EXPECT_EQ(first->pointer->shape->hotY, 2);
  EXPECT_EQ(first->pointer->shape->bgra[0], 7);

  // Only the place moves; the cursor stays 7 and the screen is still. The answer must therefore
  // bring 31, 22 with no new picture and no second shape read.
  pointer.set({true, 31, 22, 7});
  auto still = v->refresh(Context());
  ASSERT_TRUE(still) << still.error().text();
  EXPECT_FALSE(still->changed);  // a 304 carries the place too
  ASSERT_TRUE(still->pointer);
  EXPECT_EQ(still->pointer->x, 31);
  EXPECT_EQ(still->pointer->y, 22);
  // The same shape, remembered on both sides: read once, fetched once.
  EXPECT_EQ(still->pointer->shape, first->pointer->shape);
  EXPECT_EQ(pointer.shapeReads, 1);

  // A cursor not seen before, at an unmoved place, takes the count of shape reads from 1 to 2.
  pointer.set({true, 31, 22, 9});
  auto reshaped = v->refresh(Context());
  ASSERT_TRUE(reshaped && reshaped->pointer);
  EXPECT_EQ(reshaped->pointer->shape->bgra[0], 9);
  EXPECT_EQ(pointer.shapeReads, 2);

  // For a hidden pointer, pointerApart stays true while the pointer itself is empty. That tells it
  // from a host that doesn't send the pointer apart, where both are false.
  pointer.set({false, 31, 22, 9});
  auto hidden = v->refresh(Context());
  ASSERT_TRUE(hidden);
  EXPECT_TRUE(hidden->pointerApart);
  EXPECT_FALSE(hidden->pointer);
}

TEST(PointerApart, APointerMoveEndsTheHoldWithoutAPicture) {
  WishScreen screen;
  FakePointer pointer;
  auto h = pointerHost(screen, pointer, 60s);  // longer than the viewer waits: only the move ends it
  // The viewer allows a hold of 30s but gives up after 20s, so a move that failed to end the hold
  // would show as a failed refresh and not as a hang.
  auto v = joined(*h, 30s, 20s);
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->refresh(Context()));
  auto held = std::async(std::launch::async, [&] { return v->refresh(Context()); });
  while (screen.captures < 3) std::this_thread::yield();
  // Moved only after the third capture, so that the second request is already being held. The
  // check of `held` below relies on this order.
  pointer.set({true, 50, 40, 7});
  auto answer = held.get();
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_FALSE(answer->changed);
  EXPECT_TRUE(answer->held);
  ASSERT_TRUE(answer->pointer);
  EXPECT_EQ(answer->pointer->x, 50);
  EXPECT_EQ(answer->pointer->y, 40);
}

TEST(PointerApart, APlainOrADrawnInViewerGetsWhatItGotBefore) {
  struct Case {
    const char* prefer;
    bool drawnIn;
  };
  // These requests go through a plain client, since the viewer would state its own preference.
  // Neither case asks for the pointer apart.
  for (const Case c : {Case{"", false}, Case{"pointer", true}}) {
    SCOPED_TRACE(c.prefer);
    WishScreen screen;
    FakePointer pointer;
    auto h = pointerHost(screen, pointer, 100ms);
    const std::string token = admit(*h);
    PinnedClient client = clientFor(*h);
    const HeaderField asks[] = {{"Prefer", c.prefer}};
    // An empty preference gives a span of length 0, so no Prefer header is sent at all, rather
    // than one with an empty value.
    auto reply = client.send(Context(), "GET", "/frame", bearer(token), {}, 64 * 1024 * 1024,
                             std::span<const HeaderField>(asks, *c.prefer ? 1 : 0));
    ASSERT_TRUE(reply) << reply.error().text();
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->contentType, "image/jpeg");
    EXPECT_EQ(screen.pointerDrawnIn, c.drawnIn);
    // Although the host shares a pointer, an answer to a client that didn't ask for it apart must
    // not name its place.
    EXPECT_EQ(reply->header(pointerHeader), "");
    EXPECT_EQ(reply->header("Preference-Applied"), c.drawnIn ? "pointer" : "");
  }
}

TEST(PointerApart, OnlyAShapeNamedToTheSessionIsGiven) {
  WishScreen screen;
  FakePointer pointer;
  auto h = pointerHost(screen, pointer, 100ms);
  auto v = joined(*h, 0s);
  ASSERT_TRUE(v);
  auto first = v->refresh(Context());
  ASSERT_TRUE(first && first->pointer);
  // The first refresh named this shape to the session, which is what makes its id fetchable below.
  const std::string path = std::string(pointerPath) + pointerShapeId(*first->pointer->shape);
  const Reply named = call(*h, "GET", path, bearer(v->token()));
  EXPECT_EQ(named.status, 200);
  EXPECT_EQ(named.contentType, pointerShapeMediaType);
  EXPECT_EQ(named.body, encodePointerShape(*first->pointer->shape));
  // With a wrong token even a valid id gives 403; with the right token, an id the session was
  // never told gives 404.
  EXPECT_EQ(call(*h, "GET", path, bearer("not-the-token")).status, 403);
  EXPECT_EQ(call(*h, "GET", std::string(pointerPath) + "0123456789abcdef", bearer(v->token())).status, 404);
}

// The place is in the pixels of the picture's own monitor, whose corner may lie left of
// the primary's.
TEST(PointerApart, ThePlaceIsOnThePicturesMonitor) {
  MonitorDesk desk({{0, 0, 320, 200}, {-240, 20, 240, 160}});
  FakePointer pointer;
  // Screen coordinates, which fall inside the second monitor: it spans x from -240 to -1 and y
  // from 20 to 179.
  pointer.set({true, -200, 50, 7});
  auto h = startHost({.capture = desk.capture()});
  h->offerMonitors(desk.monitors());
  h->sharePointer(pointer.source());
  auto v = joined(*h, 0s);
  ASSERT_TRUE(v);
  auto primary = v->refresh(Context());
  ASSERT_TRUE(primary && primary->pointer);
  EXPECT_EQ(primary->pointer->x, -200);  // left of the primary's picture: not on it
  EXPECT_EQ(primary->pointer->y, 50);
  v->chooseMonitor(1);
  auto second = v->refresh(Context());
  ASSERT_TRUE(second && second->pointer);
  EXPECT_EQ(second->monitor, 1u);
  // The monitor's corner is taken off the screen place: -200 - (-240) = 40 across and 50 - 20 = 30
  // down.
  EXPECT_EQ(second->pointer->x, 40);
  EXPECT_EQ(second->pointer->y, 30);
}

// Our viewer asks for the pointer drawn in as well: a host that has no pointer of its own
// to send apart draws it in, as before.
TEST(PointerApart, AHostWithoutAPointerApartDrawsItIntoThePicture) {
  WishScreen screen;
  auto h = startHost({.capture = screen.function()});
  auto v = joined(*h, 0s);
  ASSERT_TRUE(v);
  auto answer = v->refresh(Context());
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_TRUE(screen.pointerDrawnIn);
  EXPECT_FALSE(answer->pointerApart);
  EXPECT_FALSE(answer->pointer);
}
