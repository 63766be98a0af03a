#include <mutex>

#include <gtest/gtest.h>

#include "base/jpeg.h"
#include "fixtures.h"
#include "session/viewer.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using namespace kolibrant::testing;

namespace {

// The shared screen, which the test changes between frames.
class Screen {
 public:
  explicit Screen(Image image) : image_(std::move(image)) {}
  captureFunction function() {
    return [this]() -> Result<Image> {
      std::lock_guard lock(mu_);
      return image_;
    };
  }
  void set(Image image) {
    std::lock_guard lock(mu_);
    image_ = std::move(image);
  }
  Image get() const {
    std::lock_guard lock(mu_);
    return image_;
  }

 private:
  mutable std::mutex mu_;
  Image image_;
};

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
  auto h = startHost({.capture = screen.function()});
  auto v = dial(Context(), h->invite().Address, h->invite().Fingerprint, h->invite().Secret);
  ASSERT_TRUE(v) << v.error().text();
  auto first = (*v)->frame(Context());
  ASSERT_TRUE(first) << first.error().text();
  auto again = (*v)->frame(Context());
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(again->pixels, first->pixels);
  EXPECT_EQ(again->order, PixelOrder::bgra);
}

namespace {

// A host of the plain protocol: every /frame is a whole JPEG, whatever the request said;
// it records the extension's headers it was sent.
struct PlainHost {
  explicit PlainHost(std::string etag) : etag(std::move(etag)) {
    auto started = HttpsServer::start(
        "127.0.0.1", 0, testCertificate().certificate, ServerLimits{},
        [this](ServerRequest& r) {
          if (r.path == "/join") {
            ServerResponse join;
            join.body = R"({"Token":"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEB","Control":true})";
            return join;
          }
          std::lock_guard lock(mu);
          ifNoneMatch.push_back(r.ifNoneMatch);
          ServerResponse frame;
          frame.contentType = "image/jpeg";
          frame.jpeg = std::move(*encodeJpeg(syntheticScreen(96, 64)));
          frame.etag = this->etag;
          return frame;
        },
        {});
    EXPECT_TRUE(started);
    server = std::move(*started);
  }
  std::shared_ptr<viewer> join() {
    auto v = dial(Context(), server->localAddress(), testCertificate().fingerprint, "AQEBAQEBAQEBAQEBAQEBAQEBAQEB");
    EXPECT_TRUE(v) << v.error().text();
    return *v;
  }
  std::string etag;
  std::mutex mu;
  std::vector<std::string> ifNoneMatch;
  std::unique_ptr<HttpsServer> server;
};

}  // namespace

TEST(FrameUpdates, ViewerWorksWithAHostThatIgnoresTheHeaders) {
  Image expected = *decodeJpeg(encodeJpeg(syntheticScreen(96, 64))->view(), PixelOrder::bgra);
  for (std::string etag : {"", "\"v1\""}) {
    PlainHost plain(etag);
    auto v = plain.join();
    for (int i = 0; i < 3; ++i) {
      auto frame = v->frame(Context());
      ASSERT_TRUE(frame) << frame.error().text();
      EXPECT_EQ(frame->pixels, expected.pixels);
    }
    std::lock_guard lock(plain.mu);
    // Only a tag that the host gave goes back to it.
    std::vector<std::string> sent = {"", etag, etag};
    EXPECT_EQ(plain.ifNoneMatch, sent) << etag;
  }
}
