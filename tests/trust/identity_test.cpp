/*
 * Exercises `checkIdentity`, which takes an encoded certificate and a PKCS#8 key and gives a TLS
 * identity with its fingerprint only when the two belong together. The failure tests damage or
 * swap one input of the shared test identity and compare the error text, which also fixes that the
 * key is read before the certificate.
 */
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include "base/crypto.h"
#include "support.h"
#include "trust/identity.h"

using namespace kolibrant;
using namespace kolibrant::trusttest;

TEST(TrustIdentity, MatchingCertificateAndKeyGiveFingerprintAndTlsIdentity) {
  const auto& id = testIdentity();
  auto checked = checkIdentity(id.cert, id.key);
  ASSERT_TRUE(checked) << checked.error().text();
  EXPECT_EQ(checked->fingerprint, sha256(id.cert));
  EXPECT_EQ(checked->certificate.der, id.cert);
  ASSERT_TRUE(checked->certificate.key);
  // The parsed key is the same key: it encodes to the same PKCS#8 bytes.
  auto again = encodePkcs8(*checked->certificate.key);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, id.key);
}

TEST(TrustIdentity, KeyOfAnotherCertificateIsRefused) {
  auto other = certificateFor(std::chrono::hours(1));
  ASSERT_TRUE(other);
  // Both inputs are readable by themselves, so only comparing the certificate with the key can
  // refuse them.
  auto checked = checkIdentity(other->certificate.der, testIdentity().key);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text(), "Certificaat en sleutel verschillen.");
}

TEST(TrustIdentity, KeyThatCannotSignIsRefused) {
  // X25519 only does key agreement. The key still encodes as valid PKCS#8, so the refusal concerns
  // its kind and has another text than an unreadable key.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> x25519(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"),
                                                            EVP_PKEY_free);
  ASSERT_TRUE(x25519);
  auto key = encodePkcs8(*x25519);
  ASSERT_TRUE(key) << key.error().text();
  auto checked = checkIdentity(testIdentity().cert, *key);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text(), "Ongeldige sleutel.");
}

TEST(TrustIdentity, UnreadableKeyOrCertificateIsRefusedKeyFirst) {
  const auto& id = testIdentity();
  // A complete key followed by one zero byte: the reader must use up its whole input, not stop at
  // the end of the structure.
  Bytes trailing = id.key;
  trailing.push_back(0);
  // One byte short, so the outer DER length promises more than there is.
  Bytes truncated(id.cert.begin(), id.cert.end() - 1);
  struct Case {
    Bytes cert, key;
    std::string prefix;
  } cases[] = {
      {id.cert, {}, "Apparaatsleutel kan niet worden gelezen"},
      {id.cert, trailing, "Apparaatsleutel kan niet worden gelezen"},
      {id.cert, id.cert, "Apparaatsleutel kan niet worden gelezen"},
      {{}, {}, "Apparaatsleutel kan niet worden gelezen"},  // the key is read first
      {{}, id.key, "Apparaatcertificaat kan niet worden gelezen"},
      {truncated, id.key, "Apparaatcertificaat kan niet worden gelezen"},
      {id.key, id.key, "Apparaatcertificaat kan niet worden gelezen"},
  };
  for (const auto& c : cases) {
    auto checked = checkIdentity(c.cert, c.key);
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().text().starts_with(c.prefix)) << checked.error().text();
  }
}
