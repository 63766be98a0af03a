#include <gtest/gtest.h>

#include "base/encoding.h"
#include "permanent_fixture.h"
#include "test_seal.h"
#include "trust/names.h"

using namespace kolibrant;
using namespace kolibrant::trusttest;
using kolibrant::testing::bearer;
using kolibrant::testing::errorText;

namespace {

std::shared_ptr<viewer> join(const Invite& session) {
  auto v = dial(Context(), session.Address, session.Fingerprint, session.Secret);
  EXPECT_TRUE(v) << v.error().text();
  return v ? *v : nullptr;
}

std::string plainFile(const vault& v) {
  auto plain = testUnseal(readBytes(v.path()));
  return plain ? std::string(plain->begin(), plain->end()) : std::string();
}

}  // namespace

TEST_F(PermanentPair, PairedHelperComesBackWithoutAQuestionUntilRevoked) {
  start();
  auto paired = pairAndSave(code(true));
  ASSERT_FALSE(paired.device.Token.empty());
  EXPECT_EQ(answers.questions(),
            std::vector<std::string>{"Helper-pc (127.0.0.1) wil deze pc opslaan en voortaan zonder bevestiging "
                                     "meekijken en bedienen. Toegang blijft geldig totdat je de helper intrekt."});

  // The owner keeps the digest only; the helper keeps the token, sealed.
  auto helpers = ownerHelpers();
  ASSERT_EQ(helpers.size(), 1u);
  EXPECT_EQ(helpers[0], (trustedHelper{tokenDigest(paired.device.Token), "Helper-pc",
                                       tokenDigest(paired.device.Token), true}));
  EXPECT_EQ(plainFile(*owner).find(paired.device.Token), std::string::npos);
  auto identity = owner->identity();
  auto saved = helper->snapshot().Saved;
  ASSERT_TRUE(saved && saved->size() == 1);
  EXPECT_EQ((*saved)[0], (savedDevice{deviceID(identity->fingerprint), "Eigenaar-pc", service->address(),
                                      Bytes(identity->fingerprint.begin(), identity->fingerprint.end()),
                                      paired.device.Token}));

  // The helper joins the new session at once, with the right it was paired with.
  EXPECT_EQ(service->status(), "Verbonden met Helper-pc");
  auto v = join(paired.session);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->control());
  ASSERT_TRUE(v->frame(Context()));
  ASSERT_TRUE(v->send(Context(), "click", "", 0.5, 0.25));
  ASSERT_EQ(input.events().size(), 1u);
  EXPECT_EQ(checkDevice(Context(), (*saved)[0]).value_or("?"), "Online · in gebruik");
  EXPECT_EQ(errorText(reconnect(Context(), (*saved)[0])), "Deze pc is bezet.");

  v->leave();
  ASSERT_TRUE(eventually([&] { return !service->active(); }));
  EXPECT_EQ(service->status(), "Bereikbaar voor gekoppelde helpers");
  EXPECT_EQ(checkDevice(Context(), (*saved)[0]).value_or("?"), "Online · beschikbaar");

  auto again = reconnect(Context(), (*saved)[0]);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_TRUE((*again)->control());
  EXPECT_TRUE((*again)->frame(Context()));
  EXPECT_EQ(answers.questions().size(), 1u);
  EXPECT_EQ(service->status(), "Verbonden met Helper-pc");

  // Revoking ends the running session at once and shuts the helper out.
  ASSERT_TRUE(service->revoke(helpers[0].ID));
  EXPECT_FALSE(service->active());
  EXPECT_FALSE((*again)->frame(Context()));
  EXPECT_TRUE(ownerHelpers().empty());
  EXPECT_EQ(errorText(reconnect(Context(), (*saved)[0])), revokedMessage);
  EXPECT_EQ(errorText(checkDevice(Context(), (*saved)[0])), revokedMessage);
  // The helper's own entry stays until its user forgets it.
  EXPECT_EQ(helper->snapshot().Saved->size(), 1u);
}

TEST_F(PermanentPair, ViewOnlyPairingAsksForWatchingAndGivesAViewOnlySession) {
  start();
  auto paired = pairAndSave(code(false));
  ASSERT_EQ(answers.questions().size(), 1u);
  EXPECT_TRUE(answers.questions()[0].ends_with(
      "zonder bevestiging meekijken. Toegang blijft geldig totdat je de helper intrekt."));
  ASSERT_EQ(ownerHelpers().size(), 1u);
  EXPECT_FALSE(ownerHelpers()[0].Control);
  auto v = join(paired.session);
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->control());
}

TEST_F(PermanentPair, CodeIsUsedUpByOnePairing) {
  start();
  std::string pairing = code();
  pairAndSave(pairing);
  service->stopSession();
  EXPECT_EQ(errorText(pairHelper(pairing)), keyRefusedMessage);
  EXPECT_EQ(ownerHelpers().size(), 1u);
  EXPECT_EQ(answers.questions().size(), 1u);
}

TEST_F(PermanentPair, RevokingAnotherHelperLeavesTheSessionRunning) {
  start();
  auto first = pairAndSave(code());
  service->stopSession();
  auto second = pairHelper(code());
  ASSERT_TRUE(second) << second.error().text();
  auto v = join(second->session);
  ASSERT_TRUE(v);

  ASSERT_TRUE(service->revoke(tokenDigest(first.device.Token)));
  ASSERT_TRUE(service->revoke("KL-000000000000000000000000"));
  EXPECT_TRUE(service->active());
  EXPECT_TRUE(v->frame(Context()));
  ASSERT_EQ(ownerHelpers().size(), 1u);
  EXPECT_EQ(ownerHelpers()[0].Digest, tokenDigest(second->device.Token));
}

TEST_F(PermanentPair, RepliesOnTheWire) {
  start();
  auto paired = pairAndSave(code());
  service->stopSession();
  std::string port = service->address().substr(service->address().find(':'));

  auto status = post("/status", bearer(paired.device.Token));
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.body, R"({"Busy":false,"ID":")" + ownerID() + "\"}\n");
  EXPECT_EQ(status.contentType, "");
  EXPECT_EQ(status.cacheControl, "no-store");

  auto connect = post("/connect", bearer(paired.device.Token));
  EXPECT_EQ(connect.status, 200);
  EXPECT_EQ(connect.contentType, "application/json");
  EXPECT_EQ(connect.cacheControl, "no-store");
  auto reply = decodePairReply(connect.body, pairReplyLimit);
  ASSERT_TRUE(reply) << connect.body;
  EXPECT_EQ(connect.body, encodePairReply(*reply));
  EXPECT_EQ(reply->Token, "");
  EXPECT_EQ(reply->ID, ownerID());
  EXPECT_EQ(reply->Name, "Eigenaar-pc");
  auto session = parseInvite(reply->Invite);
  ASSERT_TRUE(session) << reply->Invite;
  EXPECT_TRUE(session->Address.starts_with("127.0.0.1:"));
  EXPECT_FALSE(session->Address.ends_with(port));

  auto busy = post("/status", bearer(paired.device.Token));
  EXPECT_EQ(busy.body, R"({"Busy":true,"ID":")" + ownerID() + "\"}\n");
}

TEST_F(PermanentPair, RevokingAHelperWhoHoldsAKeyAndAButtonLetsGoOfThem) {
  start();
  auto paired = pairAndSave(code(true));
  auto v = join(paired.session);
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->offered(handsOffer));
  const event holding[] = {{"keydown", 0, 0, "Control"}, {"press", 0.5, 0.25, "left"}};
  ASSERT_TRUE(v->sendBatch(Context(), holding));
  ASSERT_TRUE(service->revoke(ownerHelpers()[0].ID));
  auto events = input.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2].Kind + " " + events[2].Text, "release left");
  EXPECT_EQ(events[2].Y, 0.25);
  EXPECT_EQ(events[3].Kind + " " + events[3].Text, "keyup Control");
}
