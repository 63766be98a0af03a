#pragma once

#include <memory>

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>

namespace kolibrant {

// Owners for OpenSSL objects, so that every path frees what it made.
template <class T, void (*Free)(T*)>
struct OpenSslDeleter {
  void operator()(T* p) const { Free(p); }
};

using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using BigNumPtr = std::unique_ptr<BIGNUM, OpenSslDeleter<BIGNUM, BN_free>>;
using Pkcs8Ptr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, OpenSslDeleter<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;

inline void freeOpenSslBuffer(unsigned char* p) { OPENSSL_free(p); }
using OpenSslBuffer = std::unique_ptr<unsigned char, OpenSslDeleter<unsigned char, freeOpenSslBuffer>>;

}  // namespace kolibrant
