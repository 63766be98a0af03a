#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/crypto.h"
#include "base/error.h"

struct evp_pkey_st;

namespace kolibrant {

// A TLS server identity: a chain of exactly one DER certificate and its private key.
struct TlsCertificate {
  Bytes der;
  std::shared_ptr<evp_pkey_st> key;
};

struct IssuedCertificate {
  Sha256 fingerprint;  // SHA-256 of `certificate.der`
  TlsCertificate certificate;
};

// 24 random bytes written with urlBase64: 32 characters.
Result<std::string> secret();

// A fresh self-signed ECDSA P-256 certificate with common name "Kolibrant", valid from
// one minute ago for `validity`.
Result<IssuedCertificate> certificateFor(std::chrono::seconds validity);

struct Invite {
  std::string Address;  // canonical "a.b.c.d:port"
  Sha256 Fingerprint{};
  std::string Secret;
  // The session code: "KL2/" address "/" fingerprint "/" secret.
  [[nodiscard]] std::string String() const;
};

inline constexpr std::string_view invalidInviteMessage =
    "De sessiecode is ongeldig. Kopieer de volledige code van de andere pc.";

Result<Invite> parseInvite(std::string_view text);

// Minutes and two-digit seconds of what is left ("15:00", "0:05"); never negative.
std::string countdown(std::chrono::duration<double> remaining);

}  // namespace kolibrant
