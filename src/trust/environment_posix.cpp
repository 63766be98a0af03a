/*
 * Finds per-user paths in the process environment; the folder lookup treats an empty variable like
 * an unset one.
 */
#include "trust/environment.h"

#include <cstdlib>

namespace kolibrant {

std::optional<std::filesystem::path> environmentPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
}

// $XDG_CONFIG_HOME, or else $HOME/.config (the XDG base directory default).
Result<std::filesystem::path> userConfigFolder() {
  if (auto config = environmentPath("XDG_CONFIG_HOME"); config && !config->empty()) return *config;
  // With HOME set to /home/a this gives /home/a/.config; nothing here checks that the folder
  // exists or creates it.
  if (auto home = environmentPath("HOME"); home && !home->empty()) return *home / ".config";
  return fail("Geen map voor gebruikersinstellingen: $XDG_CONFIG_HOME en $HOME zijn niet gezet");
}

}  // namespace kolibrant
