/*
 * Pins the JSON text of pairing and status messages. Encoding is compared as whole strings, so
 * spacing, member order and the closing line feed all count; decoding is fed loose spellings and
 * broken input to see what gets through.
 */
#include <gtest/gtest.h>

#include "trust/permanent_wire.h"

using namespace kolibrant;

TEST(PermanentWire, RepliesAreCompactInFieldOrderWithALineFeed) {
  EXPECT_EQ(encodePairReply({"KL2/a", "tok", "KL-01", "<Anna & Bob>"}),
            R"({"Invite":"KL2/a","Token":"tok","ID":"KL-01","Name":"\u003cAnna \u0026 Bob\u003e"})"
            "\n");
  EXPECT_EQ(encodeStatusReply({true, "KL-01"}), "{\"Busy\":true,\"ID\":\"KL-01\"}\n");
  // The request, unlike both replies, ends without a line feed.
  EXPECT_EQ(encodePairRequest("Anna"), R"({"Name":"Anna"})");
}

TEST(PermanentWire, RepliesReadInAnyCaseAndRefuseWrongTypes) {
  auto reply = decodePairReply(R"({"invite":"i","TOKEN":"t","Id":"d","name":"n","Other":1} trailing)", 4096);
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_EQ(reply->Invite, "i");
  EXPECT_EQ(reply->Token, "t");
  EXPECT_EQ(reply->ID, "d");
  EXPECT_EQ(reply->Name, "n");
  EXPECT_FALSE(decodePairReply(R"({"Invite":5})", 4096));
  EXPECT_FALSE(decodePairReply("not json", 4096));

  auto status = decodeStatusReply(R"({"busy":true,"id":"KL-01"})", 1024);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->Busy);
  EXPECT_EQ(status->ID, "KL-01");
  EXPECT_FALSE(decodeStatusReply(R"({"Busy":"yes","ID":"KL-01"})", 1024));
  // The 1025 spaces alone already pass the limit of 1024.
  EXPECT_FALSE(decodeStatusReply(std::string(1025, ' ') + "{}", 1024));
}
