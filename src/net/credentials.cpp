/*
 * Makes and reads what two pcs need to recognise each other: a random secret, a self-signed
 * certificate with its fingerprint, and the session code that carries both with an address.
 * certificateFor builds the certificate step by step, signs it and hashes its DER form.
 * Invite::String joins the parts with slashes, and parseInvite takes such a code apart again,
 * refusing it with one and the same message whichever part is wrong.
 */
#include "net/credentials.h"

#include <cstdio>
#include <ctime>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "base/encoding.h"
#include "base/openssl_ptr.h"
#include "base/text.h"
#include "net/address.h"

namespace kolibrant {
namespace {

// The shared pointer carries EVP_PKEY_free as its deleter, so the key is released with its last
// owner.
Result<std::shared_ptr<EVP_PKEY>> newP256Key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) return fail(openSslErrorText("Sleutel maken mislukt"));
  return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

// Uniform in [0, 2^128).
Result<BigNumPtr> randomSerial() {
  auto bytes = randomBytes(16);
  if (!bytes) return fail(bytes.error());
  BigNumPtr serial(BN_bin2bn(bytes->data(), static_cast<int>(bytes->size()), nullptr));
  if (!serial) return fail(openSslErrorText("Serienummer maken mislukt"));
  return serial;
}

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so the extension made here is freed whether or not adding it succeeded.
bool addExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (extension == nullptr) return false;
  bool ok = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return ok;
}

}  // namespace

// 24 is a multiple of 3, so the base64 text comes to exactly 32 characters without padding.
// parseInvite insists on the same 24 bytes.
Result<std::string> secret() {
  auto bytes = randomBytes(24);
  if (!bytes) return fail(bytes.error());
  return urlBase64Encode(*bytes);
}

Result<IssuedCertificate> certificateFor(std::chrono::seconds validity) {
  auto key = newP256Key();
  if (!key) return fail(key.error());
  auto serial = randomSerial();
  if (!serial) return fail(serial.error());

  X509Ptr certificate(X509_new());
  std::time_t now = std::time(nullptr);
  const auto failed = [] { return fail(openSslErrorText("Certificaat maken mislukt")); };
  if (!certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1) return failed();
  if (!BN_to_ASN1_INTEGER(serial->get(), X509_get_serialNumber(certificate.get()))) return failed();
  // Starting a minute back lets a peer whose clock runs slightly behind accept the certificate.
  if (!X509_time_adj_ex(X509_getm_notBefore(certificate.get()), 0, -60, &now)) return failed();
  // Days and seconds apart, so that 3650 days do not overflow the seconds argument.
  auto days = std::chrono::duration_cast<std::chrono::days>(validity);
  auto rest = validity - days;
  if (!X509_time_adj_ex(X509_getm_notAfter(certificate.get()), static_cast<int>(days.count()),
                        static_cast<long>(rest.count()), &now)) {
    return failed();
  }
  X509_NAME* name = X509_get_subject_name(certificate.get());
  if (!X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kolibrant"),
                                  -1, -1, 0) ||
      !X509_set_issuer_name(certificate.get(), name) || !X509_set_pubkey(certificate.get(), key->get())) {
    return failed();
  }
  if (!addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature") ||
      !addExtension(certificate.get(), NID_ext_key_usage, "serverAuth")) {
    return failed();
  }
  // The signature covers all fields set above, so signing has to come last.
  if (X509_sign(certificate.get(), key->get(), EVP_sha256()) <= 0) return failed();

  // The first call only measures. The second writes and moves `out` past the end, which is why it
  // gets a pointer of its own.
  int length = i2d_X509(certificate.get(), nullptr);
  if (length <= 0) return failed();
  Bytes der(static_cast<std::size_t>(length));
  unsigned char* out = der.data();
  i2d_X509(certificate.get(), &out);
  // Hashed before `der` is moved into the result.
  Sha256 fingerprint = sha256(der);
  return IssuedCertificate{fingerprint, TlsCertificate{std::move(der), std::move(*key)}};
}

std::string Invite::String() const {
  return "KL2/" + Address + "/" + urlBase64Encode(Fingerprint) + "/" + Secret;
}

Result<Invite> parseInvite(std::string_view text) {
  const auto invalid = [] { return fail(std::string(invalidInviteMessage)); };
  text = trimSpace(text);

  std::string_view fields[4];
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    auto slash = text.find('/', start);
    // Tested before the write, so a fifth field never lands outside the array. Even a trailing
    // slash counts: "KL2/a/b/c/" has an empty fifth field and is refused.
    if (count == 4) return invalid();
    fields[count++] = text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (count != 4 || fields[0] != "KL2") return invalid();
  auto address = parseAllowedAddressPort(fields[1]);
  if (!address) return invalid();
  auto fingerprint = urlBase64Decode(fields[2]);
  if (!fingerprint || fingerprint->size() != 32) return invalid();
  // Decoded only to check its form and length; the invite keeps the secret as text.
  auto secretBytes = urlBase64Decode(fields[3]);
  if (!secretBytes || secretBytes->size() != 24) return invalid();

  Invite invite;
  invite.Address = address->text();
  std::copy(fingerprint->begin(), fingerprint->end(), invite.Fingerprint.begin());
  invite.Secret = std::string(fields[3]);
  return invite;
}

std::string countdown(std::chrono::duration<double> remaining) {
  // Fractions are cut off, so 59.9 seconds shows as "0:59". Minutes do not roll over into hours:
  // 3600 seconds gives "60:00".
  long long seconds = remaining.count() <= 0 ? 0 : static_cast<long long>(remaining.count());
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld", seconds / 60, seconds % 60);
  return buffer;
}

}  // namespace kolibrant
