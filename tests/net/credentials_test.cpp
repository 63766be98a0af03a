/*
 * Checks the credentials two pcs need to meet: the invite code, the secret in it, the certificate
 * its fingerprint stands for, and the countdown text. The invite tests build codes from a fixed
 * fingerprint and secret with code(), then spoil one part at a time. The certificate test reads
 * the issued DER back through OpenSSL, so it judges the encoded bytes and not the issuer's own
 * fields.
 */
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "net/credentials.h"

using namespace kolibrant;
using namespace std::chrono_literals;

namespace {

const std::string fingerprintText = urlBase64Encode(Bytes(32, 7));
// 24 bytes encode to exactly 32 characters without padding, so a test can swap the last character
// and keep the length right.
const std::string secretText = urlBase64Encode(Bytes(24, 9));

std::string code(const std::string& address, const std::string& fp = fingerprintText,
                 const std::string& s = secretText) {
  return "KL2/" + address + "/" + fp + "/" + s;
}

}  // namespace

TEST(Invite, ParsesValidCodesAndKeepsTheSecretAsWritten) {
  auto invite = parseInvite(" \t\r\n" + code("127.0.0.1:0050123") + "\n ");
  ASSERT_TRUE(invite) << invite.error().text();
  EXPECT_EQ(invite->Address, "127.0.0.1:50123");
  EXPECT_EQ(Bytes(invite->Fingerprint.begin(), invite->Fingerprint.end()), Bytes(32, 7));
  EXPECT_EQ(invite->Secret, secretText);
  EXPECT_TRUE(parseInvite(code("100.100.1.2:44993")));

  // The leading 0xFF encodes to an underscore in the URL alphabet. The standard alphabet would
  // give a slash there, which is also the separator between the parts of a code.
  Invite original{"192.168.1.20:44993", {}, secretText};
  original.Fingerprint[0] = 0xFF;
  auto back = parseInvite(original.String());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Address, original.Address);
  EXPECT_EQ(back->Fingerprint, original.Fingerprint);
  EXPECT_EQ(back->Secret, original.Secret);
}

TEST(Invite, RefusesEveryMalformedCodeWithOneMessage) {
  // Each three bytes of 0xFB become "+/v7", so this text breaks the URL alphabet and also adds
  // separators.
  std::string b64 = base64Encode(Bytes(32, 0xFB));  // standard alphabet and padding
  // Lengths are tried one byte either side of the right ones: 31 and 33 for the fingerprint, 23
  // and 25 for the secret.
  const std::string bad[] = {
      "kl2/127.0.0.1:5/" + fingerprintText + "/" + secretText,
      code("127.0.0.1:0"),
      code("8.8.8.8:5"),
      code("[::1]:5"),
      code("127.0.0.1"),
      code("127.0.0.1:5") + "/",
      "KL2//127.0.0.1:5/" + fingerprintText + "/" + secretText,
      code("127.0.0.1:5", fingerprintText + "="),
      code("127.0.0.1:5", b64),
      code("127.0.0.1:5", urlBase64Encode(Bytes(31, 1))),
      code("127.0.0.1:5", urlBase64Encode(Bytes(33, 1))),
      code("127.0.0.1:5", fingerprintText, urlBase64Encode(Bytes(23, 1))),
      code("127.0.0.1:5", fingerprintText, urlBase64Encode(Bytes(25, 1))),
      code("127.0.0.1:5", fingerprintText, secretText.substr(0, 31) + "+"),
      "",
  };
  for (const auto& text : bad) {
    auto parsed = parseInvite(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().text(), "De sessiecode is ongeldig. Kopieer de volledige code van de andere pc.");
  }
}

TEST(Credentials, SecretsAreFresh32CharacterUrlBase64) {
  auto a = secret(), b = secret();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_NE(*a, *b);
  auto decoded = urlBase64Decode(*a);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), 24u);
}

TEST(Credentials, CertificateIsSelfSignedP256WithTheFixedTemplate) {
  std::time_t before = std::time(nullptr);
  auto issued = certificateFor(std::chrono::hours(24) * 3650);
  ASSERT_TRUE(issued) << issued.error().text();
  const auto& der = issued->certificate.der;
  EXPECT_EQ(issued->fingerprint, sha256(der));
  // d2i_X509 moves the pointer it is given past what it read, so it gets a copy.
  const unsigned char* p = der.data();
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(cert, nullptr);

  char subject[256];
  X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject);
  EXPECT_STREQ(subject, "/CN=Kolibrant");
  EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert)), 0);
  EXPECT_EQ(X509_verify(cert, X509_get0_pubkey(cert)), 1);
  EXPECT_EQ(EVP_PKEY_get_bits(X509_get0_pubkey(cert)), 256);
  // OpenSSL returns all bits set when a usage extension is absent, so these equalities also prove
  // that both are present. With the count of two below, they leave no room for any other
  // extension.
  EXPECT_EQ(X509_get_key_usage(cert), static_cast<std::uint32_t>(KU_DIGITAL_SIGNATURE));
  EXPECT_EQ(X509_get_extended_key_usage(cert), static_cast<std::uint32_t>(XKU_SSL_SERVER));
  EXPECT_EQ(X509_get_ext_by_NID(cert, NID_basic_constraints, -1), -1);
  EXPECT_EQ(X509_get_ext_by_NID(cert, NID_subject_alt_name, -1), -1);
  EXPECT_EQ(X509_get_ext_count(cert), 2);

  // NotBefore one minute back, NotAfter exactly the validity on.
  int days = 0, seconds = 0;
  ASSERT_TRUE(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(cert), X509_get0_notAfter(cert)));
  EXPECT_EQ(days * 86400LL + seconds, 3650LL * 86400 + 60);
  // The start lies 60 seconds before a moment between before and now. X509_cmp_time gives 1 only
  // for a strictly later time and -1 for an earlier or equal one, so the lower bound needs the
  // extra second: a start at exactly before - 60 must pass. It gives 0 on error, hence the exact
  // comparisons.
  std::time_t earliest = before - 61, latest = std::time(nullptr) - 59;
  EXPECT_EQ(X509_cmp_time(X509_get0_notBefore(cert), &earliest), 1);
  EXPECT_EQ(X509_cmp_time(X509_get0_notBefore(cert), &latest), -1);
  X509_free(cert);

  auto other = certificateFor(16min);
  ASSERT_TRUE(other);
  EXPECT_NE(other->fingerprint, issued->fingerprint);
}

// Fractions are cut, not rounded (61.999 gives 1:01), negative time shows as zero, and minutes run
// past 59 without an hours part.
TEST(Countdown, MinutesAndPaddedSeconds) {
  EXPECT_EQ(countdown(900s), "15:00");
  EXPECT_EQ(countdown(std::chrono::duration<double>(61.999)), "1:01");
  EXPECT_EQ(countdown(5s), "0:05");
  EXPECT_EQ(countdown(-3s), "0:00");
  EXPECT_EQ(countdown(3600s), "60:00");
}
