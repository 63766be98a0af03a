/*
 * Checks the offer lists that travel in headers, first as text and then as an agreement between
 * two sides. A viewer names the list it holds by a tag from offersTag in its prefer header, and
 * the host leaves its offer header out while that tag fits its current list. A scripted server
 * tests the viewer's half and a bare client the host's half, so a mistake shared by both sides
 * cannot hide itself.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/jpeg.h"
#include "fixtures.h"
#include "net/wire_extensions.h"
#include "session/viewer.h"

using namespace kolibrant;
using namespace kolibrant::testing;

TEST(WireList, ReadsWhatItCanAndSkipsTheRest) {
  struct Case {
    std::string header;
    WireList want;
  };
  // One character over each limit; the entry is dropped whole, not shortened, and the ones after
  // it are still read.
  const std::string longName(maxWireTokenName + 1, 'a');
  const std::string longValue(maxWireTokenValue + 1, '1');
  std::string many;
  for (int i = 0; i < 40; ++i) many += "t" + std::to_string(i) + ",";
  // Of the forty names only t0 to t15 are kept.
  WireList first16;
  for (int i = 0; i < 16; ++i) first16.push_back({"t" + std::to_string(i), ""});
  // Names come out in lower case, spaces around entries and quotes around values go, and anything
  // after a semicolon is ignored. A broken entry costs only itself: in "a=b c, d" the space spoils
  // the first value and d remains.
  const Case cases[] = {
      {"", {}},
      {"point", {{"point", ""}}},
      {" Point , LIGHTER=2 ", {{"point", ""}, {"lighter", "2"}}},
      {"pointer, lighter=\"1\"; strength=high", {{"pointer", ""}, {"lighter", "1"}}},
      {"point, point=3", {{"point", ""}}},  // the first of a name counts
      {",,  ,=1,bad name,na_me,ok", {{"ok", ""}}},
      {"a=\"x,y\"", {}},  // a quoted comma ends the entry; what remains breaks the rules
      {"a=b c, d", {{"d", ""}}},
      {longName + ",x", {{"x", ""}}},
      {"v=" + longValue + ",x", {{"x", ""}}},
      {std::string("a\x01,b"), {{"b", ""}}},
      {many, first16},
  };
  for (const auto& c : cases) EXPECT_EQ(parseWireList(c.header), c.want) << c.header;
}

// Writing leaves out what could not be read back: the value "a,b" would be split at its comma.
TEST(WireList, WritesWhatItReadsAndLeavesOutBrokenEntries) {
  const WireList list{{"point", ""}, {"monitors", "2"}, {"Bad Name", ""}, {"x", "a,b"}};
  EXPECT_EQ(formatWireList(list), "point, monitors=2");
  EXPECT_EQ(parseWireList(formatWireList(list)), (WireList{{"point", ""}, {"monitors", "2"}}));
  EXPECT_NE(findToken(list, "monitors"), nullptr);
  EXPECT_EQ(findToken(list, "pointer"), nullptr);
}

// A peer that offers one list with the join, another with the first frame, none with the
// second, then leaves the header out, as our host does while the list is the one the viewer
// names; a viewer names only a list it was sent.
TEST(WireList, TheViewerFollowsTheOffersOfTheHostsLatestAnswer) {
  // Numbers the frame answers from 1 and so decides which offer header, if any, each one carries.
  std::atomic<int> frames = 0;
  std::mutex mu;
  std::vector<std::string> prefers;
  const Image screen = kolibrant::testing::syntheticScreen(64, 48);
  auto started = HttpsServer::start(
      "127.0.0.1", 0, testCertificate().certificate, ServerLimits{},
      [&](const ServerRequest& r) {
        ServerResponse answer;
        if (r.path == "/join") {
          answer.body = R"({"Token":")" + urlBase64Encode(Bytes(24, 1)) + R"(","Control":true})";
          // In lower case here and in mixed case on the frames: the viewer has to find the header
          // either way.
          answer.headers.emplace_back("kolibrant-offer", "point, monitors=2");
          return answer;
        }
        {
          std::lock_guard lock(mu);
          prefers.push_back(r.prefer);
        }
        answer.contentType = "image/jpeg";
        answer.jpeg = std::move(*encodeJpeg(screen));
        const int frame = ++frames;
        // Frames 3 and 5 get no header. The third arrives when the viewer holds no list, the fifth
        // when it holds "point", and the expected results differ for that reason.
        if (frame == 1) answer.headers.emplace_back("Kolibrant-Offer", "monitors=1");
        if (frame == 2) answer.headers.emplace_back("Kolibrant-Offer", "");
        if (frame == 4) answer.headers.emplace_back("Kolibrant-Offer", "point");
        return answer;
      },
      {});
  ASSERT_TRUE(started);
  auto v = dial(Context(), (*started)->localAddress(), testCertificate().fingerprint, urlBase64Encode(Bytes(24, 2)));
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_TRUE((*v)->offered("point"));
  EXPECT_TRUE((*v)->offered("monitors"));
  EXPECT_FALSE((*v)->offered("pointer"));

  ASSERT_TRUE((*v)->frame(Context()));
  // A new list replaces the old one whole; a merge would have kept "point".
  EXPECT_FALSE((*v)->offered("point"));
  EXPECT_TRUE((*v)->offered("monitors"));
  ASSERT_TRUE((*v)->frame(Context()));
  // An empty header is an answer too: it clears the list, unlike a header that is left out.
  EXPECT_FALSE((*v)->offered("monitors"));
  // Nothing held, nothing named: an answer without the header offers nothing.
  ASSERT_TRUE((*v)->frame(Context()));
  EXPECT_FALSE((*v)->offered("monitors"));
  ASSERT_TRUE((*v)->frame(Context()));
  EXPECT_TRUE((*v)->offered("point"));
  ASSERT_TRUE((*v)->frame(Context()));
  EXPECT_TRUE((*v)->offered("point")) << "an answer without the header keeps the list the viewer named";
  (*started)->close();

  std::lock_guard lock(mu);
  // Entry i belongs to frame i + 1 and names the list held before that answer came: the join's
  // list for the first, that of frame 1 for the second, none for the third and fourth after the
  // empty header, and that of frame 4 for the fifth.
  ASSERT_EQ(prefers.size(), 5u);
  // The tag is made from the header text as sent, so these strings must match the ones above,
  // spacing included.
  const std::string joined = "offers=" + offersTag("point, monitors=2");
  const std::string first = "offers=" + offersTag("monitors=1");
  const std::string last = "offers=" + offersTag("point");
  EXPECT_NE(prefers[0].find(joined), std::string::npos) << prefers[0];
  EXPECT_NE(prefers[1].find(first), std::string::npos) << prefers[1];
  EXPECT_EQ(prefers[2].find("offers="), std::string::npos) << prefers[2];
  EXPECT_EQ(prefers[3].find("offers="), std::string::npos) << prefers[3];
  EXPECT_NE(prefers[4].find(last), std::string::npos) << prefers[4];
}

// Our host leaves its offer list out of a frame answer only while the viewer names it.
TEST(WireList, TheHostLeavesOutTheOffersTheViewerNames) {
  Screen screen(syntheticScreen(64, 48));
  auto h = startHost({.capture = screen.function()});
  PinnedClient client = clientFor(*h);
  const std::string token = admit(*h);
  // Gives nullopt when the header is absent, so that a header with an empty value would still be
  // told apart from one left out.
  auto offersFor = [&](const std::string& prefer) {
    std::vector<HeaderField> headers;
    if (!prefer.empty()) headers.push_back({preferHeader, prefer});
    auto reply = client.send(Context(), "GET", "/frame", bearer(token), {}, frameBodyLimit, headers);
    EXPECT_TRUE(reply && reply->status == 200);
    return reply && reply->has(offerHeader) ? std::optional<std::string>(reply->header(offerHeader)) : std::nullopt;
  };
  // The host's own list is learned from a request that names nothing, so the test does not depend
  // on the full set of offers.
  const auto plain = offersFor("");
  ASSERT_TRUE(plain);
  EXPECT_NE(plain->find("hands"), std::string::npos) << *plain;
  EXPECT_EQ(offersFor("offers=" + offersTag(*plain)), std::nullopt);
  // The tag has to be found among other preferences as well.
  EXPECT_EQ(offersFor("pointer, offers=" + offersTag(*plain) + ", wait=1"), std::nullopt);
  EXPECT_EQ(offersFor("offers=" + offersTag("point")), plain) << "a list the viewer holds no longer";
  // A tag that does not fit, whether stale or malformed, brings the full list back.
  EXPECT_EQ(offersFor("offers=nonsense"), plain);
}
