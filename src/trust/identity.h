#pragma once

#include <memory>

#include "base/bytes.h"
#include "base/error.h"
#include "net/credentials.h"

struct evp_pkey_st;

namespace kolibrant {

// The private key as an unencrypted PKCS#8 PrivateKeyInfo in DER.
Result<Bytes> encodePkcs8(const evp_pkey_st& key);
// Only PKCS#8 is accepted (no other key format), and nothing may follow the key.
Result<std::shared_ptr<evp_pkey_st>> parsePkcs8(ByteView der);

// Parses a device certificate (DER) and its PKCS#8 key and makes sure that they belong
// together. Gives the certificate's SHA-256 fingerprint and a TLS identity whose chain is
// that one certificate. The validity period is not looked at: peers pin the fingerprint.
Result<IssuedCertificate> checkIdentity(ByteView certificate, ByteView key);

}  // namespace kolibrant
