#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "base/encoding.h"
#include "permanent_fixture.h"
#include "session/raw_client.h"
#include "trust/names.h"
#include "trust/pairing.h"

using namespace kolibrant;
using namespace kolibrant::trusttest;
using kolibrant::testing::bearer;
using kolibrant::testing::errorText;

namespace {

// A /pair body whose object closes at byte `end`, padded with spaces after it to `total`.
std::string pairBody(std::size_t end, std::size_t total) {
  std::string body = R"({"Name":")";
  body.append(end - body.size() - 2, 'a');
  body += "\"}";
  body.resize(total, ' ');
  return body;
}

}  // namespace

TEST_F(PermanentPair, BadRequestsGetTheirRefusalAndChangeNoHelper) {
  start();
  auto paired = pairAndSave(code());
  service->stopSession();
  const std::string key = parsePair(code())->Secret;
  const std::string token = paired.device.Token;
  const std::string stranger = urlBase64Encode(Bytes(24, 7));
  const auto helpersBefore = ownerHelpers();
  const auto fileBefore = readBytes(owner->path());

  struct Case {
    const char* method;
    const char* path;
    std::string authorization;
    std::string body;
    int status;
    std::string_view message;
  } cases[] = {
      {"GET", "/status", bearer(token), "", 404, "404 page not found"},
      {"PUT", "/pair", bearer(key), R"({"Name":"x"})", 404, "404 page not found"},
      {"POST", "/Status", bearer(token), "", 404, "404 page not found"},
      {"POST", "/status/", bearer(token), "", 404, "404 page not found"},
      {"POST", "/leave", bearer(token), "", 404, "404 page not found"},
      {"POST", "/status", "bearer " + token, "", 403, "Geen toegang."},
      {"POST", "/status", "", "", 403, "Geen toegang."},
      {"POST", "/status", "Bearer", "", 403, "Geen toegang."},
      {"POST", "/status", "Bearer  " + token, "", 403, "Geen toegang."},
      {"POST", "/status", bearer(urlBase64Encode(Bytes(23, 7))), "", 403, "Geen toegang."},
      {"POST", "/connect", bearer(token + "A"), "", 403, "Geen toegang."},
      {"POST", "/connect", bearer(std::string(32, '+')), "", 403, "Geen toegang."},
      {"POST", "/pair", bearer(key), pairBody(1025, 1100), 400, "Ongeldig verzoek."},
      {"POST", "/pair", bearer(key), "[]", 400, "Ongeldig verzoek."},
      {"POST", "/pair", bearer(key), R"("Anna")", 400, "Ongeldig verzoek."},
      {"POST", "/pair", bearer(key), "", 400, "Ongeldig verzoek."},
      {"POST", "/pair", bearer(key), R"({"Name":5})", 400, "Ongeldig verzoek."},
      {"POST", "/pair", bearer(key), "{}", 400, "Ongeldig verzoek."},
      {"POST", "/pair", bearer(key), R"({"Name":null})", 400, "Ongeldig verzoek."},
      {"POST", "/pair", bearer(key), R"({"Naam":"Anna"})", 400, "Ongeldig verzoek."},
      {"POST", "/pair", bearer(key), std::string(70000, '{'), 400, "Ongeldig verzoek."},
      {"POST", "/pair", bearer(stranger), R"({"Name":"x"})", 403, keyRefusedMessage},
      {"POST", "/pair", bearer(token), R"({"Name":"x"})", 403, keyRefusedMessage},
      {"POST", "/connect", bearer(stranger), "", 403, revokedMessage},
      {"POST", "/status", bearer(key), "", 403, revokedMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " [" + c.authorization + "] " + c.body.substr(0, 20));
    auto reply = post(c.path, c.authorization, c.body, c.method);
    EXPECT_EQ(reply.status, c.status) << reply.error.text();
    EXPECT_EQ(reply.body, std::string(c.message) + "\n");
    EXPECT_EQ(reply.contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(reply.cacheControl, "no-store");
  }
  EXPECT_EQ(ownerHelpers(), helpersBefore);
  EXPECT_EQ(readBytes(owner->path()), fileBefore);
  EXPECT_EQ(answers.questions().size(), 1u);
  EXPECT_FALSE(service->active());
}

TEST_F(PermanentPair, PairBodyIsReadUpToItsFirst1024Bytes) {
  start();
  struct Case {
    const char* what;
    std::string body;
    std::string name;
  } cases[] = {
      {"empty name", R"({"Name":""})", "Kolibrant-pc"},
      {"malformed UTF-8 in the name", "{\"Name\":\"Pc\xFF" "\xC0\xAF\"}", "Pc\uFFFD\uFFFD\uFFFD"},
      {"bidirectional override in the name", "{\"Name\":\"Anna\u202E" "cp.exe\"}", "Annacp.exe"},
      {"name in other case, unknown member", R"({"nAME":" Anna ","Extra":[1]})", "Anna"},
      {"object ending at byte 1024, more after it", pairBody(1024, 3000), std::string(1013, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = post("/pair", bearer(parsePair(code())->Secret), c.body);
    EXPECT_EQ(reply.status, 200) << reply.body;
    ASSERT_FALSE(ownerHelpers().empty());
    EXPECT_EQ(ownerHelpers().back().Name, cleanName(c.name));
    EXPECT_TRUE(answers.questions().back().starts_with(cleanName(c.name) + " (127.0.0.1) wil deze pc opslaan"))
        << answers.questions().back();
    service->stopSession();
  }
}

TEST_F(PermanentPair, OnlyPairBodiesAreReadAndOnlyTheirFirst1024Bytes) {
  start();
  auto paired = pairAndSave(code());
  service->stopSession();
  std::string key = parsePair(code())->Secret;
  const auto head = [](const std::string& path, const std::string& credential, std::size_t length) {
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + credential +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  // Each request declares more body than it sends: what is not read cannot hold it up.
  struct Case {
    const char* what;
    std::string sent;
    std::string status;
  } cases[] = {
      {"status with a body", head("/status", paired.device.Token, 60000), "HTTP/1.1 200"},
      {"connect with a body", head("/connect", paired.device.Token, 60000) + "{", "HTTP/1.1 200"},
      {"pair whose object ends in the first 1024 bytes", head("/pair", key, 3000) + pairBody(30, 1024),
       "HTTP/1.1 200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kolibrant::testing::RawClient raw(service->address());
    ASSERT_TRUE(raw.handshake(TLS1_3_VERSION, 2s));
    ASSERT_TRUE(raw.write(c.sent, 2s));
    auto answer = raw.readUntilClosed(4s);
    ASSERT_TRUE(answer) << "no answer while the body was outstanding";
    EXPECT_TRUE(answer->starts_with(c.status)) << answer->substr(0, 60);
    service->stopSession();
  }
  EXPECT_EQ(ownerHelpers().size(), 2u);
}

TEST_F(PermanentPair, SwitchedOffAccessRefusesEveryAuthenticatedRequest) {
  start();
  auto paired = pairAndSave(code());
  service->stopSession();
  std::string key = parsePair(code())->Secret;
  ASSERT_TRUE(owner->update([](deviceData& d) -> Status {
    d.Enabled = false;
    return {};
  }));
  for (const auto& [path, credential] : {std::pair{"/pair", key}, std::pair{"/connect", paired.device.Token},
                                         std::pair{"/status", paired.device.Token}}) {
    auto reply = post(path, bearer(credential), "{}");
    EXPECT_EQ(reply.status, 403) << path;
    EXPECT_EQ(reply.body, "Vaste toegang is uitgeschakeld.\n") << path;
  }
  // The checks before it still come first.
  EXPECT_EQ(post("/status", "bearer " + paired.device.Token).body, "Geen toegang.\n");
  EXPECT_EQ(errorText(checkDevice(Context(), paired.device)), "Vaste toegang is uitgeschakeld.");
  EXPECT_EQ(answers.questions().size(), 1u);
}

TEST_F(PermanentPair, StartIsRefusedForForeignAddressesAndSwitchedOffAccess) {
  const auto attempt = [&](const std::string& bindIP, std::uint16_t port = 0) {
    return errorText(newPermanent(owner, bindIP, port, answers.function(), {}, {}, {}, fastPermanentTimings()));
  };
  EXPECT_EQ(attempt("8.8.8.8"), "Kies een lokaal IPv4- of VPN-adres.");
  EXPECT_EQ(attempt("localhost"), "Kies een lokaal IPv4- of VPN-adres.");
  EXPECT_EQ(attempt("::1"), "Kies een lokaal IPv4- of VPN-adres.");

  start();
  auto port = static_cast<std::uint16_t>(std::stoi(service->address().substr(service->address().find(':') + 1)));
  EXPECT_NE(attempt("127.0.0.1", port), "(no error)");

  ASSERT_TRUE(owner->update([](deviceData& d) -> Status {
    d.Enabled = false;
    return {};
  }));
  EXPECT_EQ(attempt("127.0.0.1"), "Vaste toegang is uitgeschakeld.");
}
