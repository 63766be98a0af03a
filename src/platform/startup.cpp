/*
 * Builds the quoted autostart command and refuses one that is too long.
 */
#include "platform/startup.h"

namespace kolibrant {

Result<std::string> startupCommand(std::string_view programPath) {
  constexpr std::string_view flag = "\" --autostart";
  std::string command;
  command.reserve(programPath.size() + 1 + flag.size());
  command.append(1, '"').append(programPath).append(flag);
  // The opening quote and the flag's 13 bytes count too, so the path may take 236.
  if (command.size() > startupCommandLimit) return fail("Zet Kolibrant in een map met een korter pad.");
  return command;
}

}  // namespace kolibrant
