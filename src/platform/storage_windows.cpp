/*
 * Seals and unseals the device file's bytes with Windows data protection, and opens the vault with
 * these calls. protectData and unprotectData both run through cryptData, which checks the size
 * before and after the system call. openDeviceVault passes them on together with replaceFile and
 * the host name.
 */
#include "platform/storage_windows.h"

#include <windows.h>
#include <wincrypt.h>

#include <limits>

#include "trust/replace_file.h"
#include "trust/storage.h"
#include "winapi/error_text.h"
#include "winapi/handles.h"
#include "winapi/text.h"

namespace kolibrant {

Result<Bytes> cryptData(ByteView input, CryptDirection direction) {
  if (input.empty()) return fail("Lege apparaatgegevens");
  // The system counts in 32 bits: a longer input would be sealed cut short, silently.
  if (input.size() > std::numeric_limits<DWORD>::max()) return fail("Apparaatgegevens zijn te groot");
  DATA_BLOB in{static_cast<DWORD>(input.size()), const_cast<BYTE*>(input.data())};
  DATA_BLOB out{};
  BOOL done = direction == CryptDirection::unprotect
                  ? ::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
                  : ::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
  if (!done) return fail(win::lastError().wrap("Windows gegevensbeveiliging"));
  // The system allocates the output and leaves its release to the caller; it gets its owner before
  // the size check, so that the early return is covered too.
  win::LocalMemory owned(out.pbData);
  if (out.cbData > dataProtectionLimit) return fail("Apparaatgegevens zijn te groot");
  return Bytes(out.pbData, out.pbData + out.cbData);
}

Result<Bytes> protectData(ByteView plain) { return cryptData(plain, CryptDirection::protect); }

Result<Bytes> unprotectData(ByteView sealed) { return cryptData(sealed, CryptDirection::unprotect); }

std::string computerHostName() {
  DWORD size = 0;
  ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
  // The call without a buffer only asks for the size, closing NUL included.
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  if (!::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) return {};
  // On success the size leaves out the NUL: a three-letter name asks for 4, then gives 3.
  name.resize(size);
  return win::fromWide(name);
}

Result<std::shared_ptr<vault>> openDeviceVault() {
  return openDeviceVault(protectData, unprotectData, replaceFile, computerHostName());
}

}  // namespace kolibrant
