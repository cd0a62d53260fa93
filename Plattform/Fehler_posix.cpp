#include "Plattform/Fehler.h"

#include <system_error>

namespace velmar {

// The system's own codes by their portable condition.
Fehlerart ArtVonSystemcode(int code) noexcept {
  const std::error_condition bedingung = std::system_category().default_error_condition(code);
  return bedingung.category() == std::generic_category() ? ArtVon(bedingung.value()) : Fehlerart::EinAusgabe;
}

}  // namespace velmar
