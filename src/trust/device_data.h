#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "trust/session_history.h"

namespace kolibrant {

// A helper that may open a session on this pc without a new confirmation.
struct trustedHelper {
  std::string ID;      // always equal to Digest
  std::string Name;    // as the helper sent it, cleaned
  std::string Digest;  // tokenDigest of the helper's access token; the token itself is never kept
  bool Control = false;
  friend bool operator==(const trustedHelper&, const trustedHelper&) = default;
};

// A remote pc that this pc may reach again.
struct savedDevice {
  std::string ID;       // deviceID(Fingerprint)
  std::string Name;     // cleaned; the user may edit it
  std::string Address;  // "a.b.c.d:port", an allowed address with a port other than 0
  Bytes Fingerprint;    // SHA-256 of the remote device certificate; 32 bytes once checked
  std::string Token;    // the access token the remote pc issued: 32 characters of urlBase64
  friend bool operator==(const savedDevice&, const savedDevice&) = default;
};

// The persisted record of this pc. The members are in the order in which they are
// written. An absent list ("never held an entry") is written as null, an emptied one as
// [], and the difference survives a round trip.
struct deviceData {
  std::int64_t Version = 0;
  std::string Name;
  std::string BindIP;
  bool Enabled = false;
  bool Startup = false;
  // How the helper last chose to see a viewed pc: "" (fitted to the window), "real" (at
  // its real size) or "full" (full screen). Written only when not empty.
  std::string View;
  Bytes Cert;  // DER of this pc's self-signed device certificate
  Bytes Key;   // its private key in PKCS#8 DER
  std::optional<std::vector<trustedHelper>> Helpers;
  std::optional<std::vector<savedDevice>> Saved;
  // Oldest first, at most `historyLimit`. Written after the rest, and only when it holds
  // an entry; read leniently (see readHistory), so it never fails a load.
  std::vector<sessionRecord> History;
  friend bool operator==(const deviceData&, const deviceData&) = default;
};

inline constexpr std::int64_t deviceDataVersion = 1;
// The most that a device file, sealed or plain, may hold; keeps a damaged or foreign
// file from being processed.
inline constexpr std::size_t deviceDataLimit = 4 * 1024 * 1024;

// Compact JSON, members in field order, byte fields in padded standard base64. Never fails.
std::string encodeDeviceData(const deviceData& data);
// Member names match without regard to case, unknown members are ignored, missing
// members and null leave the zero value, and any syntax or type error fails the read.
// The version is not judged here.
Result<deviceData> decodeDeviceData(std::string_view json);

// A deep copy made by a JSON round trip, so that the copy shares nothing with the
// original and is exactly what the file would hold.
deviceData cloneData(const deviceData& data);

}  // namespace kolibrant
