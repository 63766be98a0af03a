/*
 * Converts private keys to and from PKCS#8 DER and checks that a certificate and a key belong
 * together. checkIdentity parses both inputs, then encodes the public half of each in the same DER
 * form and compares the bytes, which needs no code per key type. OpenSSL objects sit in owning
 * pointers, so an early return releases them.
 */
#include "trust/identity.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "base/crypto.h"
#include "base/openssl_ptr.h"

namespace kolibrant {
namespace {

// OpenSSL's length argument is a long; anything that large is no key or certificate.
bool fitsLong(ByteView der) { return der.size() <= 0x7fffffff; }

// Runs an i2d_* encoder that allocates its own output buffer.
template <class Encode>
Result<Bytes> derOf(Encode encode, std::string_view what) {
  // A null pointer here is what makes the i2d function allocate the buffer itself.
  unsigned char* raw = nullptr;
  int length = encode(&raw);
  // Ownership is taken before the result is checked, so the buffer is freed on the failure path
  // and after the copy.
  OpenSslBuffer owned(raw);
  if (length <= 0 || raw == nullptr) return fail(openSslErrorText(what));
  return Bytes(raw, raw + length);
}

Result<X509Ptr> parseCertificate(ByteView der) {
  const unsigned char* p = der.data();
  X509Ptr certificate(fitsLong(der) ? d2i_X509(nullptr, &p, static_cast<long>(der.size())) : nullptr);
  // d2i moves p just past what it parsed. For a 500-byte certificate with one extra byte, p stops
  // at 500 of 501 and the input is refused.
  if (!certificate || p != der.data() + der.size()) {
    return fail(openSslErrorText("Apparaatcertificaat kan niet worden gelezen"));
  }
  return certificate;
}

Result<Bytes> publicKeyInfo(EVP_PKEY* key, std::string_view what) {
  return derOf([key](unsigned char** out) { return i2d_PUBKEY(key, out); }, what);
}

}  // namespace

Result<Bytes> encodePkcs8(const evp_pkey_st& key) {
  // The conversion makes a new object that holds the private key; it has to stay alive until derOf
  // has run the encoder below.
  Pkcs8Ptr info(EVP_PKEY2PKCS8(&key));
  if (!info) return fail(openSslErrorText("Sleutel kan niet worden opgeslagen"));
  return derOf([&info](unsigned char** out) { return i2d_PKCS8_PRIV_KEY_INFO(info.get(), out); },
               "Sleutel kan niet worden opgeslagen");
}

Result<std::shared_ptr<evp_pkey_st>> parsePkcs8(ByteView der) {
  const auto failed = [] { return fail(openSslErrorText("Apparaatsleutel kan niet worden gelezen")); };
  const unsigned char* p = der.data();
  Pkcs8Ptr info(fitsLong(der) ? d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size())) : nullptr);
  if (!info || p != der.data() + der.size()) return failed();
  // The result is a separate key with its own reference, so info can be freed on return while the
  // key lives on in the shared pointer.
  EVP_PKEY* key = EVP_PKCS82PKEY(info.get());
  if (key == nullptr) return failed();
  return std::shared_ptr<evp_pkey_st>(key, EVP_PKEY_free);
}

Result<IssuedCertificate> checkIdentity(ByteView certificate, ByteView keyDer) {
  auto key = parsePkcs8(keyDer);
  if (!key) return fail(key.error());
  auto parsed = parseCertificate(certificate);
  if (!parsed) return fail(parsed.error());
  // Borrowed from the certificate: valid only while parsed lives, and not to be freed here.
  EVP_PKEY* certificateKey = X509_get0_pubkey(parsed->get());
  if (certificateKey == nullptr) {
    return fail(openSslErrorText("Openbare sleutel van het apparaatcertificaat kan niet worden gelezen"));
  }
  auto expected = publicKeyInfo(certificateKey, "Openbare sleutel van het apparaatcertificaat kan niet worden gelezen");
  if (!expected) return fail(expected.error());

  // A key that cannot sign (X25519, say) has no public key that a TLS peer could check
  // a signature against; it cannot stand for this pc.
  if (EVP_PKEY_can_sign(key->get()) != 1) return fail("Ongeldige sleutel.");
  auto actual = publicKeyInfo(key->get(), "Openbare sleutel van de apparaatsleutel kan niet worden gemaakt");
  // A key whose public half cannot be encoded gets the same answer as a mismatch; the more
  // specific text in actual is dropped.
  if (!actual || *actual != *expected) return fail("Certificaat en sleutel verschillen.");

  // The fingerprint covers the input bytes as given, which the parser has shown to be one
  // certificate with nothing after it.
  return IssuedCertificate{sha256(certificate), TlsCertificate{Bytes(certificate.begin(), certificate.end()), *key}};
}

}  // namespace kolibrant
