/*
 * Hashes a device file's path into a mutex name of fixed length: 12 bytes become 24 hexadecimal
 * digits.
 */
#include "platform/instance.h"

#include "base/crypto.h"
#include "base/encoding.h"

namespace kolibrant {

std::string instanceMutexName(std::string_view deviceFilePath) {
  Sha256 digest = sha256(asBytes(deviceFilePath));
  return "Local\\Kolibrant04-" + hexEncode(ByteView(digest).first(12));
}

}  // namespace kolibrant
