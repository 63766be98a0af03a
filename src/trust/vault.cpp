/*
 * Keeps the device record in memory and sealed on disk, with the two in step. loadVault either
 * opens and checks an existing file or creates a new identity and writes it at once. Changes go
 * through update, which edits a copy, seals and writes it, and only then makes it the current
 * record. Two locks divide the work: writing_ lets one update run at a time, while mu_ guards the
 * record just long enough to copy, read or swap it.
 */
#include "trust/vault.h"

#include <algorithm>
#include <chrono>

#include "net/address.h"
#include "trust/identity.h"
#include "trust/names.h"
#include "trust/record_checks.h"

namespace kolibrant {
namespace {

constexpr std::string_view damagedMessage = "Apparaatgegevens zijn beschadigd; bestaande toegang is niet geopend.";

Result<deviceData> newIdentity(std::string_view name) {
  auto issued = certificateFor(std::chrono::days(deviceCertificateDays));
  if (!issued) return fail(issued.error());
  auto key = encodePkcs8(*issued->certificate.key);
  if (!key) return fail(key.error());
  deviceData data;
  data.Version = deviceDataVersion;
  data.Name = cleanName(name);
  data.Cert = std::move(issued->certificate.der);
  data.Key = std::move(*key);
  return data;
}

Result<deviceData> openSealed(const Bytes& sealed, const SealFunction& unseal) {
  if (sealed.size() > deviceDataLimit) return fail("Apparaatgegevens zijn te groot.");
  auto plain = unseal(sealed);
  if (!plain) return fail(plain.error().wrap("Apparaatgegevens kunnen niet worden ontsleuteld"));
  auto data = decodeDeviceData(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  // Undecodable data and a different version both end here as an error; the file is not replaced
  // with a new identity, which would lose the existing pairings.
  if (!data || data->Version != deviceDataVersion) return fail(std::string(damagedMessage));
  return data;
}

}  // namespace

vault::vault(std::filesystem::path path, SealFunction seal, SealFunction unseal, ReplaceFunction replace)
    : path_(std::move(path)), seal_(std::move(seal)), unseal_(std::move(unseal)), replace_(std::move(replace)) {}

deviceData vault::snapshot() const {
  std::lock_guard lock(mu_);
  return cloneData(data_);
}

void vault::read(const std::function<void(const deviceData&)>& reader) const {
  std::lock_guard lock(mu_);
  // The reader runs with the lock held, so it should be brief and must not keep the reference
  // after it returns.
  reader(data_);
}

Result<IssuedCertificate> vault::identity() const {
  // Works on a copy, so the certificate check runs without holding the lock.
  deviceData data = snapshot();
  return checkIdentity(data.Cert, data.Key);
}

Status vault::update(const Mutation& mutation) {
  // Only the writing is serialised: a slow disk must not hold up the readers (the
  // window's tick, the permanent host under its own lock).
  std::lock_guard writing(writing_);
  // The mutation gets a copy: when it, the sealing or the writing fails, the record in memory is
  // still the old one.
  deviceData working = snapshot();
  if (auto changed = mutation(working); !changed) return changed;
  std::string plain = encodeDeviceData(working);
  auto sealed = seal_(asBytes(plain));
  if (!sealed) return fail(sealed.error());
  if (auto written = writeReplacing(path_, *sealed, temporaryPrefix, replace_); !written) return written;
  // Reached only after the file has been replaced, so readers never see a change whose write
  // failed.
  std::lock_guard lock(mu_);
  data_ = std::move(working);
  return {};
}

Status vault::saveDevice(savedDevice device) {
  // The lambda may move from device because update calls it only once. Its checks come before any
  // change to the list, and a failure means nothing is written.
  return update([&device](deviceData& data) -> Status {
    if (device.Fingerprint.size() != 32 || device.ID != deviceID(device.Fingerprint)) {
      return fail("Apparaatidentiteit klopt niet.");
    }
    if (!parseAllowedAddressPort(device.Address)) return fail("Ongeldig netwerkadres.");
    device.Name = cleanName(device.Name);
    auto& saved = data.Saved ? *data.Saved : data.Saved.emplace();
    auto same = std::ranges::find(saved, device.ID, &savedDevice::ID);
    // A known ID is replaced before the limit is looked at, so a full list still accepts new
    // details for a pc it already holds.
    if (same != saved.end()) {
      *same = std::move(device);
    } else if (saved.size() >= savedLimit) {
      return fail("Maximaal 100 opgeslagen apparaten.");
    } else {
      saved.push_back(std::move(device));
    }
    return {};
  });
}

Status vault::forgetDevice(std::string_view id) {
  return update([id](deviceData& data) -> Status {
    // An unknown ID is no error; the record is then written again unchanged.
    if (!data.Saved) return {};
    auto found = std::ranges::find(*data.Saved, id, &savedDevice::ID);
    if (found != data.Saved->end()) data.Saved->erase(found);
    return {};
  });
}

Result<std::shared_ptr<vault>> loadVault(std::filesystem::path path, std::string_view name, SealFunction seal,
                                         SealFunction unseal, ReplaceFunction replace) {
  std::shared_ptr<vault> v(new vault(std::move(path), std::move(seal), std::move(unseal), std::move(replace)));
  // One instance runs per data file, so no update is under way: anything its temporary
  // files hold is an older record, which must not outlive the one that replaced it.
  removeLeftoverTemporaries(v->path_, temporaryPrefix);
  // One byte past the bound is enough to know that the file is too large.
  auto content = readFileUpTo(v->path_, deviceDataLimit);
  if (!content) return fail(content.error());

  // No content means there is no file yet, unlike a read error, which has already returned above.
  if (!*content) {
    auto fresh = newIdentity(name);
    if (!fresh) return fail(fresh.error());
    v->data_ = std::move(*fresh);
    // The empty mutation serves only to write the fresh identity, which must already be in data_
    // because update starts from a snapshot. If the write fails, the vault is not handed out.
    if (auto written = v->update([](deviceData&) -> Status { return {}; }); !written) return fail(written.error());
    return v;
  }

  auto data = openSealed(**content, v->unseal_);
  if (!data) return fail(data.error());
  v->data_ = std::move(*data);
  // The certificate and key are checked before the lists, so a damaged identity decides the error
  // when both are wrong.
  if (auto checked = v->identity(); !checked) return fail(checked.error());
  if (auto checked = checkStoredRecord(v->data_); !checked) return fail(checked.error());
  return v;
}

}  // namespace kolibrant
