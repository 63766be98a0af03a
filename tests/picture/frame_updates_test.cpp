#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "base/jpeg.h"
#include "picture/frame_tiles.h"
#include "session/fixtures.h"
#include "session/viewer.h"
#include "exact_cells.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

// The desktop with a rectangle of one colour painted over it.
Image painted(Image image, PixelRect r, std::uint8_t value) {
  for (int y = r.y; y < r.y + r.height; ++y) std::fill_n(image.at(r.x, y), r.width * 4, value);
  return image;
}

struct FrameReply {
  int status = 0;
  std::string contentType, etag;
  Bytes body;
};

// One GET /frame with the extension's request headers where given, over the host's TLS.
FrameReply getFrame(PinnedClient& client, const std::string& token, std::string_view ifNoneMatch = {},
                    std::string_view accept = {}) {
  std::vector<HeaderField> headers;
  if (!ifNoneMatch.empty()) headers.push_back({"If-None-Match", ifNoneMatch});
  if (!accept.empty()) headers.push_back({"Accept", accept});
  auto reply = client.send(Context(), "GET", "/frame", bearer(token), {}, frameBodyLimit, headers);
  EXPECT_TRUE(reply) << reply.error().text();
  if (!reply) return {};
  return FrameReply{reply->status, reply->contentType, reply->etag, std::move(reply->body)};
}

// The real host behind a server of the test's own, which hands every request to the host's
// handler and notes the kind of each frame answer ("whole", "tiles" or "304"): a picture
// alone cannot tell them apart, as a whole frame of the same screen decodes alike.
class CountingRelay {
 public:
  explicit CountingRelay(std::shared_ptr<host> real) : real_(std::move(real)) {
    auto started = HttpsServer::start(
        "127.0.0.1", 0, testCertificate().certificate, ServerLimits{},
        [this](ServerRequest& r) {
          ServerResponse answer = real_->handle(r);
          if (r.path == "/frame") note(answer);
          return answer;
        },
        {});
    EXPECT_TRUE(started) << started.error().text();
    if (started) server_ = std::move(*started);
  }
  Result<std::shared_ptr<viewer>> join() const {
    return dial(Context(), server_->localAddress(), testCertificate().fingerprint, real_->invite().Secret);
  }
  std::vector<std::string> answers() const {
    std::lock_guard lock(mu_);
    return answers_;
  }

 private:
  void note(const ServerResponse& answer) {
    std::string kind = answer.status == 304                  ? "304"
                       : answer.contentType == tilesMediaType ? "tiles"
                       : answer.contentType == "image/jpeg"   ? "whole"
                                                              : std::to_string(answer.status);
    std::lock_guard lock(mu_);
    answers_.push_back(std::move(kind));
  }

  std::shared_ptr<host> real_;
  mutable std::mutex mu_;
  std::vector<std::string> answers_;
  std::unique_ptr<HttpsServer> server_;  // closed first, before what its handler uses
};

}  // namespace

TEST(FrameUpdates, EveryFrameCarriesATagAndAnUnchangedScreenIsNotModified) {
  Screen screen(syntheticScreen(320, 200));
  auto h = startHost({.capture = screen.function()});
  std::string token = admit(*h);
  PinnedClient client = clientFor(*h);

  FrameReply first = getFrame(client, token);
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.contentType, "image/jpeg");
  ASSERT_FALSE(first.etag.empty());
  EXPECT_TRUE(decodeJpeg(first.body, PixelOrder::bgra));

  FrameReply same = getFrame(client, token, first.etag);
  EXPECT_EQ(same.status, 304);
  EXPECT_EQ(same.etag, first.etag);
  EXPECT_TRUE(same.body.empty());

  // Among other tags, weak or not, the held one is found.
  EXPECT_EQ(getFrame(client, token, "\"other\", W/" + first.etag).status, 304);

  // A peer without the header gets a whole frame whatever it got before.
  FrameReply plain = getFrame(client, token);
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.contentType, "image/jpeg");
  EXPECT_NE(plain.etag, first.etag);

  screen.set(painted(screen.get(), {40, 40, 10, 10}, 0));
  FrameReply changed = getFrame(client, token, plain.etag);
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.contentType, "image/jpeg");
  EXPECT_NE(changed.etag, plain.etag);

  FrameReply unknown = getFrame(client, token, "\"f999\"");
  EXPECT_EQ(unknown.status, 200);
  EXPECT_EQ(unknown.contentType, "image/jpeg");
}

TEST(FrameUpdates, TheHostKeepsOnlyTheLastTwoFramesItSent) {
  Image a = syntheticScreen(160, 96);
  Image b = painted(a, {0, 0, 16, 16}, 10);
  Image c = painted(a, {16, 16, 16, 16}, 200);
  Screen screen(a);
  auto h = startHost({.capture = screen.function()});
  std::string token = admit(*h);
  PinnedClient client = clientFor(*h);

  std::string tagA = getFrame(client, token).etag;
  screen.set(b);
  std::string tagB = getFrame(client, token, tagA).etag;
  screen.set(c);
  std::string tagC = getFrame(client, token, tagB).etag;

  // Back to b: its frame is still kept, a's is not.
  screen.set(b);
  EXPECT_EQ(getFrame(client, token, tagB).status, 304);
  screen.set(a);
  EXPECT_EQ(getFrame(client, token, tagA).status, 200);
  // That answer was a frame sent, so now only it and c's remain.
  screen.set(c);
  EXPECT_EQ(getFrame(client, token, tagC).status, 304);
  screen.set(b);
  EXPECT_EQ(getFrame(client, token, tagB).status, 200);
}

TEST(FrameUpdates, ViewerShowsTheSameFrameOnANotModifiedAnswer) {
  Screen screen(syntheticScreen(256, 128));
  CountingRelay relay(startHost({.capture = screen.function()}));
  auto v = relay.join();
  ASSERT_TRUE(v) << v.error().text();
  auto first = (*v)->frame(Context());
  ASSERT_TRUE(first) << first.error().text();
  auto again = (*v)->frame(Context());
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(again->pixels, first->pixels);
  EXPECT_EQ(again->order, PixelOrder::bgra);
  EXPECT_EQ(relay.answers(), (std::vector<std::string>{"whole", "304"}));
}

namespace {

// A host whose frame answers the test writes, by the number of the frame request; it
// records the extension's headers it was sent.
struct FakeHost {
  explicit FakeHost(std::function<ServerResponse(int)> answer) : answer(std::move(answer)) {
    auto started = HttpsServer::start(
        "127.0.0.1", 0, testCertificate().certificate, ServerLimits{},
        [this](ServerRequest& r) {
          if (r.path == "/join") {
            ServerResponse join;
            join.body = R"({"Token":")" + urlBase64Encode(Bytes(24, 1)) + R"(","Control":true})";
            return join;
          }
          std::lock_guard lock(mu);
          ifNoneMatch.push_back(r.ifNoneMatch);
          accept.push_back(r.accept);
          return this->answer(static_cast<int>(ifNoneMatch.size()) - 1);
        },
        {});
    EXPECT_TRUE(started);
    server = std::move(*started);
  }
  std::shared_ptr<viewer> join() {
    auto v = dial(Context(), server->localAddress(), testCertificate().fingerprint, urlBase64Encode(Bytes(24, 2)));
    EXPECT_TRUE(v) << v.error().text();
    return *v;
  }
  std::function<ServerResponse(int)> answer;
  std::mutex mu;
  std::vector<std::string> ifNoneMatch, accept;
  std::unique_ptr<HttpsServer> server;
};

ServerResponse wholeJpeg(const Image& screen, std::string etag) {
  ServerResponse frame;
  frame.contentType = "image/jpeg";
  frame.jpeg = std::move(*encodeJpeg(screen));
  frame.etag = std::move(etag);
  return frame;
}

ServerResponse tileAnswer(std::string body, std::string etag) {
  ServerResponse frame;
  frame.contentType = std::string(tilesMediaType);
  frame.body = std::move(body);
  frame.etag = std::move(etag);
  return frame;
}

// What the viewer shows for a whole frame of `screen`.
Image wholeFrame(const Image& screen) { return *decodeJpeg(encodeJpeg(screen)->view(), PixelOrder::bgra); }

}  // namespace

TEST(FrameUpdates, ViewerWorksWithAHostThatIgnoresTheHeaders) {
  const Image screen = syntheticScreen(96, 64);
  for (std::string etag : {"", "\"v1\""}) {
    FakeHost plain([&](int) { return wholeJpeg(screen, etag); });
    auto v = plain.join();
    for (int i = 0; i < 3; ++i) {
      auto frame = v->frame(Context());
      ASSERT_TRUE(frame) << frame.error().text();
      EXPECT_EQ(frame->pixels, wholeFrame(screen).pixels);
    }
    std::lock_guard lock(plain.mu);
    // Only a tag that the host gave goes back to it; tiles are asked for every time.
    std::vector<std::string> sent = {"", etag, etag};
    EXPECT_EQ(plain.ifNoneMatch, sent) << etag;
    for (const std::string& accept : plain.accept) {
      EXPECT_NE(accept.find(tilesMediaType), std::string::npos) << accept;
      EXPECT_NE(accept.find("image/jpeg"), std::string::npos) << accept;
    }
  }
}

TEST(FrameUpdates, TheHostAnswersTilesOnlyToAViewerThatAsksAndForSmallChanges) {
  const std::string accept = "image/jpeg, Application/Vnd.Kolibrant.Tiles;q=0.9";
  Image a = syntheticScreen(320, 200);
  Screen screen(a);
  auto h = startHost({.capture = screen.function()});
  std::string token = admit(*h);
  PinnedClient client = clientFor(*h);
  std::string tagA = getFrame(client, token, {}, accept).etag;

  Image b = painted(a, {100, 50, 30, 12}, 7);
  screen.set(b);
  FrameReply noAccept = getFrame(client, token, tagA);
  EXPECT_EQ(noAccept.contentType, "image/jpeg");
  FrameReply tiles = getFrame(client, token, tagA, accept);  // the same change again: the reply was "lost"
  ASSERT_EQ(tiles.status, 200);
  EXPECT_EQ(tiles.contentType, tilesMediaType);
  EXPECT_LT(tiles.body.size(), noAccept.body.size() / 4);
  Image shown = wholeFrame(a);
  ASSERT_TRUE(applyTiles(tiles.body, shown));
  EXPECT_EQ(shown.pixels, wholeFrame(b).pixels);

  // More than half of the screen changed: a whole frame.
  screen.set(painted(b, {0, 0, 320, 120}, 90));
  EXPECT_EQ(getFrame(client, token, tiles.etag, accept).contentType, "image/jpeg");
  // Another resolution: a whole frame.
  screen.set(syntheticScreen(336, 200));
  FrameReply resized = getFrame(client, token, tiles.etag, accept);
  EXPECT_EQ(resized.contentType, "image/jpeg");
  EXPECT_EQ(readJpegSize(resized.body)->width, 336);
}

TEST(FrameUpdates, ViewerPictureMatchesAWholeFrameAfterAnySequenceOfAnswers) {
  Image screen = syntheticScreen(400, 232);
  Screen shared(screen);
  CountingRelay relay(startHost({.capture = shared.function()}));
  auto v = relay.join();
  ASSERT_TRUE(v) << v.error().text();
  // Nothing, small changes (tiles), most of the screen (whole), a new resolution (whole).
  const std::vector<std::function<Image(Image)>> steps = {
      [](Image s) { return s; },
      [](Image s) { return painted(std::move(s), {13, 40, 50, 9}, 3); },
      [](Image s) { return painted(std::move(s), {390, 220, 10, 12}, 250); },
      [](Image s) { return s; },
      [](Image s) { return painted(painted(std::move(s), {0, 0, 5, 5}, 1), {200, 100, 90, 30}, 120); },
      [](Image s) { return painted(std::move(s), {0, 0, 400, 200}, 60); },
      [](Image) { return syntheticScreen(320, 200); },
      [](Image s) { return painted(std::move(s), {300, 190, 20, 10}, 9); },
      [](Image s) { return s; },
  };
  auto first = (*v)->frame(Context());
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->pixels, wholeFrame(screen).pixels);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    screen = steps[i](std::move(screen));
    shared.set(screen);
    auto frame = (*v)->frame(Context());
    ASSERT_TRUE(frame) << i << ": " << frame.error().text();
    ASSERT_EQ(frame->width, screen.width) << i;
    // Our viewer takes text and flat areas without loss; the rest is as a whole frame.
    EXPECT_EQ(frame->pixels, exactWhereReceived(wholeFrame(screen), *frame, screen).pixels) << i;
  }
  // The first frame, then one answer for each step above, in its order.
  const std::vector<std::string> answers = {"whole", "304",   "tiles", "tiles", "304",
                                            "tiles", "whole", "whole", "tiles", "304"};
  EXPECT_EQ(relay.answers(), answers);
}

TEST(FrameUpdates, ADamagedTileAnswerIsAnInvalidFrameAndTheNextStartsAfresh) {
  const Image screen = syntheticScreen(64, 32);
  const Image changed = painted(screen, {0, 0, 16, 16}, 0);
  auto sound = *encodeTiles(changed, *changedRegions(screen, changed));
  std::string cut = sound.substr(0, sound.size() - 1);
  std::string tooLarge = sound;
  tooLarge[5] = 0x7F;  // a frame width the viewer does not hold
  struct Case {
    const char* what;
    ServerResponse answer;
  };
  std::vector<Case> cases;
  cases.push_back({"cut off", tileAnswer(cut, "\"t2\"")});
  cases.push_back({"another frame size", tileAnswer(tooLarge, "\"t2\"")});
  cases.push_back({"no tag", tileAnswer(sound, "")});
  cases.push_back({"garbage", tileAnswer(std::string(300, 'x'), "\"t2\"")});
  cases.push_back({"not modified without a frame", ServerResponse::empty(304)});
  for (auto& c : cases) {
    // The last case answers the very first request; the others come after a whole frame.
    const int bad = c.answer.status == 304 ? 0 : 1;
    FakeHost fake([&](int index) { return index == bad ? std::move(c.answer) : wholeJpeg(screen, "\"t1\""); });
    auto v = fake.join();
    if (bad == 1) {
      ASSERT_TRUE(v->frame(Context())) << c.what;
    }
    EXPECT_EQ(errorText(v->frame(Context())), "Ongeldig schermbeeld.") << c.what;
    // The viewer holds nothing it trusts now, so it names no tag.
    auto next = v->frame(Context());
    ASSERT_TRUE(next) << c.what << ": " << next.error().text();
    EXPECT_EQ(next->pixels, wholeFrame(screen).pixels) << c.what;
    std::lock_guard lock(fake.mu);
    EXPECT_EQ(fake.ifNoneMatch.back(), "") << c.what;
  }
}
