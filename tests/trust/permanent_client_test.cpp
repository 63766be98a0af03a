/*
 * Runs the client calls `pairDevice`, `checkDevice` and `reconnect` against a local HTTPS server
 * that gives a fixed reply to each request. Tests script the reply, make the call, then compare
 * its result or error text and the request the server recorded. The server uses the shared test
 * certificate, so device IDs and fingerprints are the same for each instance.
 */
#include <mutex>

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "session/fixtures.h"
#include "support.h"
#include "trust/names.h"
#include "trust/pairing.h"
#include "trust/permanent_client.h"

using namespace kolibrant;
using namespace kolibrant::trusttest;
using kolibrant::testing::errorText;

namespace {

// Sent as it stands, without a check that status, type and body fit together; `Scripted{204}` has
// neither type nor body.
struct Scripted {
  int status = 200;
  std::string contentType;
  std::string body;
};

// The line end is part of the reply, but the tests expect the message without it, so the client
// has to strip it.
Scripted refusal(int status, std::string_view message) {
  return {status, "text/plain; charset=utf-8", std::string(message) + "\n"};
}

// A permanent host stand-in that gives one scripted reply and remembers the request.
class ScriptedPc {
 public:
  // Port 0 lets the system pick a free port, which `address` reads back. The handler keeps `this`,
  // so the object must stay in place while the server runs.
  explicit ScriptedPc(Scripted reply) : reply_(std::move(reply)) {
    auto started = HttpsServer::start(
        "127.0.0.1", 0, kolibrant::testing::testCertificate().certificate, ServerLimits{},
        [this](ServerRequest& r) {
          std::lock_guard lock(mu_);
          // Each request overwrites the one before. The order is method, path, authorization,
          // body, so index 3 is the body.
          seen_ = {r.method, r.path, r.authorization, r.body};
          ServerResponse response;
          response.status = reply_.status;
          response.contentType = reply_.contentType;
          response.body = reply_.body;
          return response;
        },
        {});
    EXPECT_TRUE(started);
    server_ = std::move(*started);
  }
  [[nodiscard]] std::string address() const { return server_->localAddress(); }
  [[nodiscard]] const Sha256& fingerprint() const { return kolibrant::testing::testCertificate().fingerprint; }
  [[nodiscard]] std::string id() const { return deviceID(fingerprint()); }
  [[nodiscard]] std::string code() const { return pairingCode(address(), fingerprint(), key); }
  // Builds the record that pairing would have stored, so status tests can start without pairing
  // first.
  [[nodiscard]] savedDevice saved() const {
    return {id(), "Pc", address(), Bytes(fingerprint().begin(), fingerprint().end()), token};
  }
  // Gives a copy made under the lock; empty means that no request has arrived.
  [[nodiscard]] std::vector<std::string> seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

  // Key and token come from different bytes, so a recorded Authorization value shows which one the
  // client sent: the key for pairing, the token afterwards.
  const std::string key = urlBase64Encode(Bytes(24, 3));
  const std::string token = urlBase64Encode(Bytes(24, 4));

 private:
  mutable std::mutex mu_;
  std::vector<std::string> seen_;
  Scripted reply_;
  // Declared last and so destroyed first, while the mutex, the reply and the record that the
  // handler uses still exist.
  std::unique_ptr<HttpsServer> server_;
};

Scripted json(std::string body) { return {200, "application/json", std::move(body) + "\n"}; }

// Only the address varies between tests. They start no listener on port 50123, so pairing has to
// succeed without joining the session.
std::string sessionCode(const std::string& ip) {
  return Invite{ip + ":50123", sha256(asBytes("session")), urlBase64Encode(Bytes(24, 9))}.String();
}

std::string replyWith(const std::string& invite, const std::string& token, const std::string& id,
                      const std::string& name = "Pc") {
  return encodePairReply({invite, token, id, name});
}

}  // namespace

TEST(PermanentClient, PairingSendsTheKeyAndTheCleanNameAndGivesTheSavedPc) {
  const std::string token = urlBase64Encode(Bytes(24, 8));
  const std::string id = deviceID(kolibrant::testing::testCertificate().fingerprint);
  // The host's name is cleaned too: the outer spaces go and the inner tab is dropped, not turned
  // into a space, which gives "Kantoorpc".
  ScriptedPc pc(json(replyWith(sessionCode("127.0.0.1"), token, id, "  Kantoor\tpc ")));

  auto paired = pairDevice(Context(), "\n" + pc.code() + " ", "\tHelper-pc ");
  ASSERT_TRUE(paired) << paired.error().text();
  EXPECT_EQ(pc.seen(), (std::vector<std::string>{"POST", "/pair", "Bearer " + pc.key, R"({"Name":"Helper-pc"})"}));
  EXPECT_EQ(paired->session.String(), sessionCode("127.0.0.1"));
  EXPECT_EQ(paired->device, (savedDevice{id, "Kantoorpc", pc.address(),
                                         Bytes(pc.fingerprint().begin(), pc.fingerprint().end()), token}));

  // A vault accepts it as it is.
  TempFolder folder;
  auto v = FakeStorage().load(folder.path() / "device-v1.dat");
  ASSERT_TRUE(v);
  EXPECT_TRUE((*v)->saveDevice(paired->device));

  // An empty name is replaced before sending. This second request has overwritten the first in
  // `seen`.
  ASSERT_TRUE(pairDevice(Context(), pc.code(), ""));
  EXPECT_EQ(pc.seen()[3], R"({"Name":"Kolibrant-pc"})");
}

TEST(PermanentClient, PairingRepliesAreChecked) {
  const std::string token = urlBase64Encode(Bytes(24, 8));
  const std::string id = deviceID(kolibrant::testing::testCertificate().fingerprint);
  const std::string otherID = deviceID(sha256(asBytes("other")));
  // Most rows spoil one part of a good reply. The device ID is compared with case, the session
  // must be at the address that was asked, and the token needs its full 32 characters.
  struct Case {
    const char* what;
    Scripted reply;
    std::string error;
  } cases[] = {
      {"refusal", refusal(403, "Koppeling niet toegestaan."), "Koppeling niet toegestaan."},
      {"another device", json(replyWith(sessionCode("127.0.0.1"), token, otherID)), "Apparaat-ID wijkt af."},
      {"device ID in lower case", json(replyWith(sessionCode("127.0.0.1"), token, "kl-" + id.substr(3))),
       "Apparaat-ID wijkt af."},
      {"session elsewhere", json(replyWith(sessionCode("127.0.0.2"), token, id)), "Onverwacht sessieadres."},
      {"damaged session code", json(replyWith("KL2/127.0.0.1:1/x/y", token, id)), std::string(invalidInviteMessage)},
      {"token of 31 characters", json(replyWith(sessionCode("127.0.0.1"), token.substr(0, 31), id)),
       "Ongeldige toegangssleutel."},
      {"no token", json(replyWith(sessionCode("127.0.0.1"), "", id)), "Ongeldige toegangssleutel."},
      {"wrong type", json(R"({"Invite":1})"), "Ongeldige JSON: onverwacht type voor Invite"},
      {"not JSON", json("<html>"), "Ongeldige JSON"},
  };
  for (auto& c : cases) {
    ScriptedPc pc(c.reply);
    EXPECT_EQ(errorText(pairDevice(Context(), pc.code(), "Helper-pc")), c.error) << c.what;
  }
}

TEST(PermanentClient, UnreadableCodesNeverReachTheNetwork) {
  ScriptedPc pc(refusal(500, "gezien"));
  // Dropping four characters removes "KLP1" but keeps the slash, so only the prefix is wrong.
  EXPECT_EQ(errorText(pairDevice(Context(), "KL2" + pc.code().substr(4), "x")), "Ongeldige koppelcode.");
  // With a five-digit port the fingerprint starts after 21 characters, so 30 leave just nine of it
  // and no key.
  EXPECT_EQ(errorText(pairDevice(Context(), pc.code().substr(0, 30), "x")), std::string(invalidInviteMessage));
  EXPECT_TRUE(pc.seen().empty());
}

TEST(PermanentClient, StatusRepliesAreChecked) {
  // Serves only to learn the device ID, which follows from the shared certificate and so fits the
  // servers started below.
  ScriptedPc probe(Scripted{204});
  const std::string id = probe.id();
  // In the oversized row 1100 spaces come before the closing brace, so the part that is read holds
  // no complete object. In the row after it the object ends in time and the 5000 characters behind
  // it do not matter.
  struct Case {
    const char* what;
    Scripted reply;
    std::string result;
  } cases[] = {
      {"idle", json(R"({"Busy":false,"ID":")" + id + "\"}"), "Online · beschikbaar"},
      {"busy, names in other case", json(R"({"busy":true,"id":")" + id + "\"}"), "Online · in gebruik"},
      {"ID differs in case only", json(R"({"Busy":false,"ID":"kl-)" + id.substr(3) + "\"}"),
       "Onverwacht apparaat."},
      {"object past 1024 bytes", json(R"({"Busy":false,"ID":")" + id + "\"," + std::string(1100, ' ') + "}"),
       "Onverwacht apparaat."},
      // Only the first 1024 bytes are read; a longer reply is no refusal by itself.
      {"object within 1024 bytes of a longer reply", json(R"({"Busy":true,"ID":")" + id + "\"}" + std::string(5000, 'x')),
       "Online · in gebruik"},
      {"not JSON", json("Online"), "Onverwacht apparaat."},
      {"refusal", refusal(403, "Vaste toegang is uitgeschakeld."), "Vaste toegang is uitgeschakeld."},
  };
  for (auto& c : cases) {
    ScriptedPc pc(c.reply);
    auto result = checkDevice(Context(), pc.saved());
    // The status text and the error text share one column, as a row expects just one of them.
    EXPECT_EQ(result ? *result : result.error().text(), c.result) << c.what;
    EXPECT_EQ(pc.seen(), (std::vector<std::string>{"POST", "/status", "Bearer " + pc.token, ""})) << c.what;
  }
}

TEST(PermanentClient, UnreachablePcAndCancelledCallsFail) {
  // Leaving the block destroys the server, so `gone` keeps a valid record whose address no longer
  // answers.
  savedDevice gone;
  {
    ScriptedPc pc(Scripted{204});
    gone = pc.saved();
  }
  auto result = checkDevice(Context(), gone);
  ASSERT_FALSE(result);
  // Only the start is compared, since the reason that follows depends on how the connection
  // failed.
  EXPECT_TRUE(result.error().text().starts_with("POST https://" + gone.Address + "/status: "));

  ScriptedPc pc(Scripted{204});
  // Cancelled before the call begins: `reconnect` must fail without a request reaching the server.
  Context cancelled = Context().withCancel();
  cancelled.cancel();
  EXPECT_FALSE(reconnect(cancelled, pc.saved()));
  EXPECT_TRUE(pc.seen().empty());
}
