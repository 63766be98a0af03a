#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/error.h"
#include "net/credentials.h"
#include "trust/atomic_file.h"
#include "trust/device_data.h"

namespace kolibrant {

// Turns the plaintext into the stored form, or back. Called with the vault's write lock
// held.
using SealFunction = std::function<Result<Bytes>(ByteView)>;
// Changes the working copy of the record; an error leaves vault and file as they were.
// Runs with the vault's write lock held, so it must not call the vault.
using Mutation = std::function<Status(deviceData&)>;

inline constexpr int deviceCertificateDays = 3650;
inline constexpr std::size_t helperLimit = 32;
inline constexpr std::size_t savedLimit = 100;
// The prefix of the temporary file that each write makes beside the device file.
inline constexpr std::string_view temporaryPrefix = ".device-";

// The record of this pc in memory, always equal to what the sealed file last held. It
// lives for the whole run and is shared between the UI thread and the permanent-access
// service, hence shared_ptr and no copies. Every method may be called from any thread.
// Lock order: whoever also holds the permanent host's lock took that one first.
class vault {
 public:
  vault(const vault&) = delete;
  vault& operator=(const vault&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  // A deep copy of the record; changing it never affects the vault.
  [[nodiscard]] deviceData snapshot() const;

  // Runs `reader` on the record itself, under the vault's lock and without a copy: for
  // cheap checks on a hot path. The reader must not call the vault or keep references.
  void read(const std::function<void(const deviceData&)>& reader) const;

  // The device fingerprint (SHA-256 of Cert) and the TLS identity made of Cert and Key,
  // after making sure that the two belong together.
  [[nodiscard]] Result<IssuedCertificate> identity() const;

  // The only way to change the record: the mutation gets a copy, the copy is sealed,
  // written to a temporary file beside the device file, flushed and put in its place,
  // and only then becomes the record. Any failure leaves memory and file as they were.
  // A mutation that changes nothing still rewrites the file. One update at a time;
  // readers are not held up by the write and see the old record until it is done.
  Status update(const Mutation& mutation);

  // Adds a remote pc, or overwrites the first entry with the same ID in its place. The
  // name is cleaned; the token is taken as given.
  Status saveDevice(savedDevice device);
  // Removes the first saved pc with this ID; no error when there is none.
  Status forgetDevice(std::string_view id);

 private:
  friend Result<std::shared_ptr<vault>> loadVault(std::filesystem::path, std::string_view, SealFunction,
                                                  SealFunction, ReplaceFunction);
  vault(std::filesystem::path path, SealFunction seal, SealFunction unseal, ReplaceFunction replace);

  std::mutex writing_;  // held across a whole update, disk write included
  mutable std::mutex mu_;
  const std::filesystem::path path_;
  deviceData data_;  // guarded by mu_
  const SealFunction seal_;
  const SealFunction unseal_;
  const ReplaceFunction replace_;
};

// Opens the device file at `path`. When there is none yet, this pc gets a new identity
// named after `name` (the computer's host name) and the file is written for the first
// time. A file that fails any check is refused with the reason and left exactly as it
// is: a failed load never writes, moves or deletes it. Temporary files that interrupted
// updates left beside it are removed first, whatever the outcome (see
// removeLeftoverTemporaries): only one instance runs per device file.
Result<std::shared_ptr<vault>> loadVault(std::filesystem::path path, std::string_view name, SealFunction seal,
                                         SealFunction unseal, ReplaceFunction replace);

}  // namespace kolibrant
