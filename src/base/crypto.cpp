/*
 * Wraps OpenSSL's digest and random generator and turns its error queue into readable text.
 */
#include "base/crypto.h"

#include <string>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kolibrant {

Sha256 sha256(ByteView data) {
  Sha256 digest{};
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

Result<Bytes> randomBytes(std::size_t count) {
  Bytes out(count);
  // The count is passed as an int, so it must not exceed INT_MAX.
  if (RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
    return fail(openSslErrorText("Willekeurige bytes niet beschikbaar"));
  }
  return out;
}

std::string openSslErrorText(std::string_view what) {
  unsigned long code = ERR_get_error();
  // Drops the remaining errors so they cannot turn up in a later, unrelated message.
  ERR_clear_error();
  std::string text(what);
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  return text;
}

}  // namespace kolibrant
