#include "Global.Pakete/Paketpruefungen.h"

#include <memory>

#include "Global.Pakete/Paketsignatur.h"

namespace velmar::pakete {

aktualisierung::Paketpruefung Paketpruefungen::Velmar(std::optional<Vertrauen> vertrauen) {
  auto gesetzt = std::make_shared<const Vertrauen>(vertrauen ? std::move(*vertrauen) : Vertrauen::Velmar());
  return [gesetzt](const std::filesystem::path& paket, const aktualisierung::FassungsAuftrag&, const std::string&,
                   const std::string&) -> std::optional<std::string> {
    Pruefergebnis ergebnis = Paketsignatur::Pruefe(paket, *gesetzt);
    if (ergebnis.Vertrauenswuerdig()) return std::nullopt;
    return "Signatur ungültig (" + ergebnis.Grund.value_or("") + ") – nicht ausgeführt.";
  };
}

}  // namespace velmar::pakete
