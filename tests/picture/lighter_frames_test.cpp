#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/jpeg.h"
#include "net/wire_extensions.h"
#include "picture/frame_tiles.h"
#include "picture/shown_scale.h"
#include "session/fixtures.h"
#include "session/viewer.h"
#include "exact_cells.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

constexpr int width = 1280, height = 720;

// What a viewer shows for a whole plain frame of `screen`.
Image sharp(const Image& screen, PixelOrder order = PixelOrder::rgba) {
  return *decodeJpeg(encodeJpeg(screen)->view(), order);
}

double meanDifference(const Image& a, const Image& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) sum += std::abs(a.pixels[i + c] - b.pixels[i + c]);
  }
  return sum / (3.0 * a.width * a.height);
}

// A helper that speaks to the host directly, so that a test can ask for any step and lose
// any answer; it shows what it received as our viewer would.
class Helper {
 public:
  explicit Helper(const host& h) : client_(clientFor(h)), token_(admit(h)) {}

  struct Answer {
    int status = 0;
    std::string contentType;
    int version = 0;  // of a tile answer
    int applied = 0;  // the step the host named
    std::size_t bytes = 0;
    int shown = 1;  // the fraction the host took
    Bytes body;
  };
  // One frame request; `keep` false loses the answer as a broken link would.
  Answer ask(std::string_view prefer, bool tiles = true, bool keep = true) {
    std::vector<HeaderField> headers;
    const std::string accept = "image/jpeg, " + std::string(tilesMediaType);
    if (tiles) headers.push_back({"Accept", accept});
    if (!prefer.empty()) headers.push_back({preferHeader, prefer});
    if (!tag.empty()) headers.push_back({"If-None-Match", tag});
    auto reply = client_.send(Context(), "GET", "/frame", bearer(token_), {}, frameBodyLimit, headers);
    EXPECT_TRUE(reply) << reply.error().text();
    if (!reply) return {};
    const WireList applied = parsePreferences(reply->header(preferenceAppliedHeader));
    Answer a{reply->status, reply->contentType, 0, lighterOf(applied), reply->body.size(), shownOf(applied), reply->body};
    if (a.contentType == tilesMediaType && reply->body.size() > 4) a.version = reply->body[4];
    if (!keep || reply->status == 304) return a;
    if (a.contentType == tilesMediaType) {
      EXPECT_TRUE(applyTiles(reply->body, shown));
    } else {
      shown = *decodeJpeg(reply->body, PixelOrder::rgba);
    }
    tag = reply->etag;
    return a;
  }

  std::string tag;
  Image shown;

 private:
  PinnedClient client_;
  std::string token_;
};

}  // namespace

// Each step is there to shorten a whole busy change on a slow link: one that weighs about
// as much as the step before it only blurs the picture. (On this screen each weighs at
// most six tenths of the one before.)
TEST(LighterFrames, EachStepWeighsClearlyLessThanTheOneBefore) {
  const Image desktop = syntheticScreen(width, height);
  const PixelRect whole{0, 0, width, height};
  std::size_t before = 0;
  for (int step = 0; step <= maxLighter; ++step) {
    auto body = encodeTiles(desktop, {&whole, 1}, lookOf(step));
    ASSERT_TRUE(body) << step;
    if (step > 0) {
      EXPECT_LE(body->size(), before * 3 / 4) << "step " << step << " beside step " << step - 1;
    }
    before = body->size();
  }
}

TEST(LighterFrames, TheHostIsNeverLighterThanAsked) {
  const Image desktop = syntheticScreen(width / 2, height / 2);
  const Image small = [&] {
    Image next = desktop;
    for (int y = 200; y < 248; ++y) std::fill_n(next.at(300, y), 48 * 4, std::uint8_t(9));
    return next;
  }();
  struct Case {
    const char* prefer;
    int asked;
  } cases[] = {{"", 0}, {"lighter=0", 0}, {"lighter=1", 1}, {"pointer, lighter=2", 2}, {"lighter=3", 3},
               {"lighter=9", 3}, {"lighter=two", 0}};
  for (const Case& c : cases) {
    Screen screen(desktop);
    auto h = startHost({.capture = screen.function()});
    Helper helper(*h);
    struct Step {
      const char* what;
      Image screen;
      bool tiles;
      bool plain;  // whatever the helper asked
    } steps[] = {{"the first frame", desktop, true, false},
                 {"a small change, cheap when sharp", small, true, true},
                 {"the whole screen", replaced(small), true, false},
                 {"a helper without tiles", desktop, false, true}};
    for (Step& step : steps) {
      screen.set(step.screen);
      const auto a = helper.ask(c.prefer, step.tiles);
      ASSERT_EQ(a.status, 200) << c.prefer << ", " << step.what;
      EXPECT_LE(a.applied, c.asked) << c.prefer << ", " << step.what;
      // Half size only where it said so, and only in tiles: a whole frame keeps its size.
      if (a.contentType == tilesMediaType) {
        EXPECT_EQ(a.version, a.applied >= 2 ? 2 : 1) << c.prefer << ", " << step.what;
      }
      if (step.plain) {
        EXPECT_EQ(a.applied, 0) << c.prefer << ", " << step.what;
      }
      if (a.applied == 0) {
        // Nothing lighter: the very picture a plain frame gives, block for block sharp
        // where this answer drew.
        if (a.contentType == "image/jpeg") {
          EXPECT_EQ(meanDifference(helper.shown, sharp(step.screen)), 0) << c.prefer;
        }
      } else {
        // Blurred, yet the new screen: the old one would differ by some 200 here.
        EXPECT_LT(meanDifference(helper.shown, sharp(step.screen)), 40) << c.prefer << ", " << step.what;
      }
    }
  }
}

TEST(LighterFrames, WhatWasSentLighterComesSharpOnAStillScreenAndThenNotModified) {
  const Image desktop = syntheticScreen(width, height);
  const std::size_t wholeBytes = encodeJpeg(replaced(desktop))->size();
  // The viewer may go on asking for the lighter step, or be back on a fast link.
  std::map<std::string, std::size_t> largest;  // piece, by what the viewer asks meanwhile
  for (const char* stillPrefer : {"lighter=3", "", "lighter=1"}) {
    Screen screen(desktop);
    auto h = startHost({.capture = screen.function()});
    Helper helper(*h);
    ASSERT_EQ(helper.ask("lighter=3").status, 200);
    screen.set(replaced(desktop));
    const auto lighter = helper.ask("lighter=3");
    ASSERT_EQ(lighter.applied, 3);
    ASSERT_GT(meanDifference(helper.shown, sharp(screen.get())), 0.5) << "the test needs a blurred picture";

    int pieces = 0;
    Helper::Answer a;
    while ((a = helper.ask(stillPrefer)).status == 200 && pieces < 100) {
      ++pieces;
      EXPECT_EQ(a.contentType, tilesMediaType) << stillPrefer;
      EXPECT_EQ(a.applied, 0) << stillPrefer;
      // In pieces, so that input and the next change are not held up behind one answer.
      EXPECT_LT(a.bytes, wholeBytes / 2) << stillPrefer;
      largest[stillPrefer] = std::max(largest[stillPrefer], a.bytes);
    }
    EXPECT_EQ(a.status, 304) << stillPrefer;
    EXPECT_GT(pieces, 1) << stillPrefer;
    EXPECT_EQ(meanDifference(helper.shown, sharp(screen.get())), 0) << stillPrefer;
  }
  // A viewer on the slowest link gets smaller pieces: a change waits less behind one.
  EXPECT_LT(largest["lighter=3"] * 2, largest[""]) << largest["lighter=3"] << " against " << largest[""];
}

TEST(LighterFrames, APictureThatTicksOnEveryAnswerStillComesSharp) {
  // A clock, a caret or a video keeps changing a small area between any two answers: the
  // blurred rest must still come sharp beside it, and stay known as blurred until it has.
  const Image desktop = syntheticScreen(width, height);
  Screen screen(desktop);
  auto h = startHost({.capture = screen.function()});
  Helper helper(*h);
  ASSERT_EQ(helper.ask("lighter=3").status, 200);
  Image ticking = replaced(desktop);
  screen.set(ticking);
  ASSERT_EQ(helper.ask("lighter=3").applied, 3);
  const std::size_t wholeBytes = encodeJpeg(ticking)->size();
  int answers = 0;
  for (; answers < 100 && meanDifference(helper.shown, sharp(screen.get())) > 0; ++answers) {
    // A 32 x 32 square in a corner that changes colour on every answer.
    for (int y = 0; y < 32; ++y) std::fill_n(ticking.at(0, y), 32 * 4, static_cast<std::uint8_t>(answers * 40));
    screen.set(ticking);
    const auto a = helper.ask("lighter=3");
    ASSERT_EQ(a.status, 200);
    ASSERT_EQ(a.contentType, tilesMediaType);
    EXPECT_EQ(a.applied, 0);
    EXPECT_LT(a.bytes, wholeBytes / 2) << "in pieces, so that input and the next change are not held up";
  }
  EXPECT_EQ(meanDifference(helper.shown, sharp(screen.get())), 0) << "after " << answers << " answers";
  EXPECT_GT(answers, 1) << "the test needs a picture that takes more than one piece";
}

TEST(LighterFrames, LostAnswersNeverLeaveABlurredAreaBehind) {
  const Image desktop = syntheticScreen(width, height);
  struct Case {
    const char* what;
    std::vector<bool> lost;  // by the number of the request after the whole change; the rest arrive
  } cases[] = {
      {"the lighter answer", {true}},
      {"the first sharp piece", {false, true}},
      {"every other answer", {true, false, true, false, true, false, true}},
      {"three in a row: the helper's frame is gone from the host", {false, true, true, true}},
  };
  for (const Case& c : cases) {
    Screen screen(desktop);
    auto h = startHost({.capture = screen.function()});
    Helper helper(*h);
    ASSERT_EQ(helper.ask("lighter=3").status, 200);
    screen.set(replaced(desktop));
    int status = 0;
    for (std::size_t i = 0; i < 100 && status != 304; ++i) {
      const bool lose = i < c.lost.size() && c.lost[i];
      status = helper.ask("lighter=3", true, !lose).status;
      ASSERT_TRUE(status == 200 || status == 304) << c.what << " " << i;
    }
    EXPECT_EQ(status, 304) << c.what;
    EXPECT_EQ(meanDifference(helper.shown, sharp(screen.get())), 0) << c.what;
  }
}

TEST(LighterFrames, OurViewerOnASlowLinkShowsALighterPictureAndThenTheSharpOne) {
  Screen screen(syntheticScreen(width, height));
  auto h = startHost({.capture = screen.function()});
  ViewerTimings timings;
  timings.wholeFrameBudget = std::chrono::milliseconds(0);  // every link is too slow for it
  auto v = dial(Context(), h->invite().Address, h->invite().Fingerprint, h->invite().Secret, timings);
  ASSERT_TRUE(v) << v.error().text();
  auto first = (*v)->refresh(Context());
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(meanDifference(first->picture, sharp(screen.get(), PixelOrder::bgra)), 0);

  screen.set(replaced(screen.get()));
  auto changed = (*v)->refresh(Context());
  ASSERT_TRUE(changed && changed->changed);
  const Image target = sharp(screen.get(), PixelOrder::bgra);
  EXPECT_EQ(changed->picture.width, width);
  EXPECT_GT(meanDifference(changed->picture, target), 0.5);
  EXPECT_LT(meanDifference(changed->picture, target), 40);

  Image picture = changed->picture;
  for (int i = 0; i < 100; ++i) {
    auto next = (*v)->refresh(Context());
    ASSERT_TRUE(next) << next.error().text();
    if (!next->changed) break;
    picture = std::move(next->picture);
  }
  // Our viewer takes text and flat areas without loss; the rest is as a whole frame.
  EXPECT_EQ(meanDifference(picture, exactWhereReceived(target, picture, screen.get())), 0);
}

namespace {

// The rectangles and scales of a version 2 tile answer.
struct TileHead {
  PixelRect at;
  int scale = 0;
};
std::vector<TileHead> tilesOf(const Bytes& body) {
  const auto number = [&](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | body[at + i];
    return static_cast<int>(value);
  };
  std::vector<TileHead> tiles;
  if (body.size() < 11 || body[4] != 2) return tiles;
  std::size_t at = 11;
  for (int i = 0, count = number(9, 2); i < count && at + 13 <= body.size(); ++i) {
    tiles.push_back({PixelRect{number(at, 2), number(at + 2, 2), number(at + 4, 2), number(at + 6, 2)}, body[at + 8]});
    at += 13 + static_cast<std::size_t>(number(at + 9, 4));
  }
  return tiles;
}

// Each two by two pixels as their mean: what a window shows of a picture drawn at half size.
Image atHalf(const Image& image) {
  Image out = Image::uninitialised(image.width / 2, image.height / 2, image.order);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        out.at(x, y)[c] = static_cast<std::uint8_t>((image.at(2 * x, 2 * y)[c] + image.at(2 * x + 1, 2 * y)[c] +
                                                     image.at(2 * x, 2 * y + 1)[c] + image.at(2 * x + 1, 2 * y + 1)[c] + 2) / 4);
      }
    }
  }
  return out;
}

// The desktop with a 64 x 64 board of single black and white pixels: at half size it is grey.
constexpr PixelRect board{320, 192, 64, 64};
Image withBoard(const Image& desktop) {
  Image next = desktop;
  for (int y = board.y; y < board.y + board.height; ++y) {
    for (int x = board.x; x < board.x + board.width; ++x) {
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      std::fill_n(next.at(x, y), 3, v);
    }
  }
  return next;
}

double meanOver(const Image& image, PixelRect r) {
  double sum = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) sum += image.at(x, y)[0] + image.at(x, y)[1] + image.at(x, y)[2];
  }
  return sum / (3.0 * r.width * r.height);
}

// Where a board's pixels have gone to either end, the picture dropped pixels rather than
// averaging them.
int extremesOver(const Image& image, PixelRect r) {
  int count = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) count += image.at(x, y)[0] < 40 || image.at(x, y)[0] > 215;
  }
  return count;
}

}  // namespace

TEST(ShownAtHalf, TheHostSendsHalfSizeOnlyToAViewerOfTilesThatShowsAtHalf) {
  const Image desktop = syntheticScreen(width, height);
  const Image small = withBoard(desktop);
  const Image busy = replaced(small);
  const std::size_t wholeBytes = encodeJpeg(busy)->size();
  struct Case {
    const char* prefer;
    bool tiles;
    bool half;    // whether the host takes it
    int busyStep;  // the step a whole change goes at, for a half viewer
  } cases[] = {
      {"", true, false, 0},               {"", false, false, 0},
      {"shown=2", true, true, 2},         {"shown=2, lighter=1", true, true, 2},
      {"lighter=2, shown=2", true, true, 2}, {"shown=2, lighter=3", true, true, 3},
      {"shown=9999", true, true, 2},      {"shown=2", false, false, 0},
      {"shown=1", true, false, 0},        {"shown=0", true, false, 0},
      {"shown=half", true, false, 0},     {"shown=\"2\"", true, true, 2},
  };
  // What the same steps give a viewer that asks nothing, with tiles and without: the
  // answers of the others that are not taken must be these, byte for byte.
  std::map<bool, std::vector<Bytes>> plain;
  for (const Case& c : cases) {
    Screen screen(desktop);
    auto h = startHost({.capture = screen.function()});
    Helper helper(*h);
    struct Step {
      const char* what;
      const Image* screen;
      bool whole;  // a change over half the screen
    } steps[] = {{"the first frame", &desktop, false}, {"a small change", &small, false}, {"the whole screen", &busy, true}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
      const Step& step = steps[i];
      screen.set(*step.screen);
      const auto a = helper.ask(c.prefer, c.tiles);
      ASSERT_EQ(a.status, 200) << c.prefer << ", " << step.what;
      EXPECT_EQ(a.shown, c.half ? 2 : 1) << c.prefer << ", " << step.what;
      // The picture the viewer holds keeps the screen's size.
      EXPECT_EQ(helper.shown.width, width);
      EXPECT_EQ(helper.shown.height, height);
      // The first frame is a whole one at full size: there is nothing to lay tiles over.
      if (i == 0) {
        EXPECT_EQ(a.contentType, "image/jpeg") << c.prefer;
      }
      const bool lighter = lighterOf(parsePreferences(c.prefer)) > 0;
      if (!c.half || (i == 0 && !lighter)) {
        if (std::string_view(c.prefer).empty()) {
          plain[c.tiles].push_back(a.body);
        } else {
          ASSERT_EQ(plain[c.tiles].size(), std::size(steps)) << "the test needs the plain answers first";
          EXPECT_EQ(a.body, plain[c.tiles][i]) << c.prefer << ", " << step.what;
        }
        continue;
      }
      if (i == 0) continue;
      ASSERT_EQ(a.contentType, tilesMediaType) << c.prefer << ", " << step.what;
      const auto tiles = tilesOf(a.body);
      ASSERT_FALSE(tiles.empty()) << c.prefer << ", " << step.what;
      for (const TileHead& t : tiles) EXPECT_EQ(t.scale, 2) << c.prefer << ", " << step.what;
      EXPECT_EQ(a.applied, step.whole ? c.busyStep : 2) << c.prefer << ", " << step.what;
      if (step.whole) {
        // One tile over the whole frame, a fraction of the whole JPEG.
        ASSERT_EQ(tiles.size(), 1u) << c.prefer;
        EXPECT_EQ(tiles[0].at, (PixelRect{0, 0, width, height})) << c.prefer;
        EXPECT_LT(a.bytes, wholeBytes / 2) << c.prefer;
      }
      // At the size it is shown, the picture is the new screen's (the old one differs by some
      // 200 here), within what the coder loses at that size.
      EXPECT_LT(meanDifference(atHalf(helper.shown), atHalf(*step.screen)), c.busyStep == 3 && step.whole ? 30 : 15)
          << c.prefer << ", " << step.what;
      if (!step.whole) {
        // The board's pixels are averaged, not dropped: grey, not black and white.
        EXPECT_NEAR(meanOver(helper.shown, board), 127.5, 8) << c.prefer;
        EXPECT_EQ(extremesOver(helper.shown, board), 0) << c.prefer;
      }
    }
  }
}

TEST(ShownAtHalf, OnlyWhatWentLighterThanHalfComesAgainAndShowingLargerBringsAWholeSharpFrame) {
  const Image desktop = syntheticScreen(width, height);
  struct Case {
    const char* prefer;
    bool again;  // whether a still screen brings the changed area again, at half size
  } cases[] = {{"shown=2", false}, {"shown=2, lighter=2", false}, {"shown=2, lighter=3", true}};
  for (const Case& c : cases) {
    Screen screen(desktop);
    auto h = startHost({.capture = screen.function()});
    Helper helper(*h);
    ASSERT_EQ(helper.ask(c.prefer).status, 200);
    screen.set(replaced(desktop));
    ASSERT_EQ(helper.ask(c.prefer).status, 200);
    int again = 0;
    Helper::Answer a;
    while ((a = helper.ask(c.prefer)).status == 200 && again < 100) {
      ++again;
      for (const TileHead& t : tilesOf(a.body)) EXPECT_EQ(t.scale, 2) << c.prefer;
      EXPECT_EQ(a.applied, 2) << c.prefer;
    }
    EXPECT_EQ(a.status, 304) << c.prefer;
    EXPECT_EQ(again > 0, c.again) << c.prefer << ": " << again;
    EXPECT_LT(meanDifference(atHalf(helper.shown), atHalf(screen.get())), 15) << c.prefer;
    ASSERT_GT(meanDifference(helper.shown, sharp(screen.get())), 0.5) << "the test needs a picture at half size";

    // The window grew past half: on the still screen, at once the whole picture, sharp.
    const auto larger = helper.ask("");
    EXPECT_EQ(larger.contentType, "image/jpeg") << c.prefer;
    EXPECT_EQ(larger.shown, 1) << c.prefer;
    EXPECT_EQ(meanDifference(helper.shown, sharp(screen.get())), 0) << c.prefer;
    EXPECT_EQ(helper.ask("").status, 304) << c.prefer;
  }
}
