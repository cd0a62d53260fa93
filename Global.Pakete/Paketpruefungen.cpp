#include "Global.Pakete/Paketpruefungen.h"

#include <memory>

#include "Global.Pakete/Paketsignatur.h"
#include "Global.Pakete/Vertrauen.h"

namespace velmar::pakete {

aktualisierung::Paketpruefung Paketpruefungen::Velmar() { return Velmar(Vertrauen::Velmar()); }

aktualisierung::Paketpruefung Paketpruefungen::Velmar(Vertrauen vertrauen) {
  auto gesetzt = std::make_shared<const Vertrauen>(std::move(vertrauen));
  return [gesetzt](aktualisierung::Paketdatei& paket, const aktualisierung::FassungsAuftrag&, const std::string&,
                   const std::string&) -> Fehlermeldung {
    std::optional<ZipArchiv> gelesen;
    // A store that offered a work folder gets the payload written there as it is checked.
    Pruefergebnis ergebnis = Paketsignatur::Pruefe(paket.Datei(), *gesetzt, gelesen, paket.Ziel());
    if (ergebnis.Vertrauenswuerdig()) {
      // The store unpacks the very archive whose payload was compared with the table.
      paket.Geprueft(std::move(*gelesen));
      return {};
    }
    return "Signatur ungültig (" + ergebnis.Grund.value_or("") + ") – nicht ausgeführt.";
  };
}

}  // namespace velmar::pakete
