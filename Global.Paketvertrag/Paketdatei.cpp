#include "Global.Paketvertrag/Paketdatei.h"

#include "Plattform/Fehler.h"

namespace velmar::aktualisierung {

Paketdatei::Paketdatei(std::filesystem::path pfad)
    : pfad_(std::move(pfad)), datei_(dateien::OeffneZumLesen(pfad_)) {}

void Paketdatei::Geprueft(ZipArchiv archiv) {
  // The payload is unpacked from it: only the full check lets no two readers see different members.
  if (archiv.Geprueft() != ZipArchiv::Pruefung::Voll) WirfArgument("archiv");
  archiv_ = std::move(archiv);
}

}  // namespace velmar::aktualisierung
