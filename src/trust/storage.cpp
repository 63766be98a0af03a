/*
 * Finds the device file's path and loads the vault from it. openDeviceVault passes its seal,
 * unseal and replace functions on to loadVault unchanged; when no folder can be found it returns
 * that error before the vault is touched.
 */
#include "trust/storage.h"

#include "trust/environment.h"

namespace kolibrant {

Result<std::filesystem::path> profilePath() {
  if (auto folder = environmentPath(dataDirVariable); folder && !folder->empty()) return *folder / deviceFileName;
  auto config = userConfigFolder();
  if (!config) return fail(config.error());
  return *config / "Kolibrant" / deviceFileName;
}

Result<std::shared_ptr<vault>> openDeviceVault(SealFunction seal, SealFunction unseal, ReplaceFunction replace,
                                               std::string_view hostName) {
  auto path = profilePath();
  if (!path) return fail(path.error());
  return loadVault(std::move(*path), hostName, std::move(seal), std::move(unseal), std::move(replace));
}

}  // namespace kolibrant
