#include "Plattform/Fehler.h"

#include <string>
#include <system_error>

namespace velmar {

// The system's own codes by their portable condition.
Fehlerart ArtVonSystemcode(int code) noexcept {
  const std::error_condition bedingung = std::system_category().default_error_condition(code);
  return bedingung.category() == std::generic_category() ? ArtVon(bedingung.value()) : Fehlerart::EinAusgabe;
}

std::string Systemursache(int code) {
  // A full disk reads the same whichever way the system reported it.
  const std::error_condition bedingung = std::system_category().default_error_condition(code);
  const std::string text = std::system_category().message(code);
  if (bedingung.category() != std::generic_category()) return text;
  const std::string_view deutsch = UrsacheDeutsch(bedingung.value());
  return deutsch.empty() ? text : std::string(deutsch) + " (" + text + ")";
}

}  // namespace velmar
