#include <gtest/gtest.h>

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
  const std::string longName(maxWireTokenName + 1, 'a');
  const std::string longValue(maxWireTokenValue + 1, '1');
  std::string many;
  for (int i = 0; i < 40; ++i) many += "t" + std::to_string(i) + ",";
  WireList first16;
  for (int i = 0; i < 16; ++i) first16.push_back({"t" + std::to_string(i), ""});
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

TEST(WireList, WritesWhatItReadsAndLeavesOutBrokenEntries) {
  const WireList list{{"point", ""}, {"monitors", "2"}, {"Bad Name", ""}, {"x", "a,b"}};
  EXPECT_EQ(formatWireList(list), "point, monitors=2");
  EXPECT_EQ(parseWireList(formatWireList(list)), (WireList{{"point", ""}, {"monitors", "2"}}));
  EXPECT_NE(findToken(list, "monitors"), nullptr);
  EXPECT_EQ(findToken(list, "pointer"), nullptr);
}

// A peer that offers one list with the join, another with the first frame and none with
// the second.
TEST(WireList, TheViewerFollowsTheOffersOfTheHostsLatestAnswer) {
  std::atomic<int> frames = 0;
  const Image screen = kolibrant::testing::syntheticScreen(64, 48);
  auto started = HttpsServer::start(
      "127.0.0.1", 0, testCertificate().certificate, ServerLimits{},
      [&](const ServerRequest& r) {
        ServerResponse answer;
        if (r.path == "/join") {
          answer.body = R"({"Token":")" + urlBase64Encode(Bytes(24, 1)) + R"(","Control":true})";
          answer.headers.emplace_back("kolibrant-offer", "point, monitors=2");
          return answer;
        }
        answer.contentType = "image/jpeg";
        answer.jpeg = std::move(*encodeJpeg(screen));
        // The second frame comes from a host that no longer offers anything.
        if (++frames == 1) answer.headers.emplace_back("Kolibrant-Offer", "monitors=1");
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
  EXPECT_FALSE((*v)->offered("point"));
  EXPECT_TRUE((*v)->offered("monitors"));
  ASSERT_TRUE((*v)->frame(Context()));
  EXPECT_FALSE((*v)->offered("monitors"));
  (*started)->close();
}
