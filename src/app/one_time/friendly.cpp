/*
 * Turns an error into Dutch text for the user, by kind for timeouts and socket failures, otherwise
 * by its own text.
 */
#include <string_view>

#include "app/one_time/flows.h"

namespace kolibrant::app {

std::string friendly(const Error& error) {
  if (error.is(ErrorKind::timeout)) {
    return "Geen antwoord. Controleer of de andere pc bereikbaar is en of de uitnodiging nog openstaat.";
  }
  if (error.is(ErrorKind::socket)) {
    return "De andere pc is niet bereikbaar. Controleer het gekozen netwerkadres, de VPN en de Windows-firewall op "
           "het privénetwerk.";
  }
  std::string text = error.text();
  // A match anywhere replaces the whole text, so these paths never reach the user; other texts
  // pass unchanged.
  for (std::string_view path : {"/frame", "/join", "/input"}) {
    if (text.find(path) != std::string::npos) return "De verbinding met de andere pc is onderbroken.";
  }
  return text;
}

}  // namespace kolibrant::app
