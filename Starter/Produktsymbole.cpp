#include "Starter/Produktsymbole.h"

#include "Global.Paketvertrag/Namen.h"
#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Zwischendatei.h"

namespace velmar::starter {

namespace {

namespace fs = std::filesystem;

// "{produkt}" or "{produkt}.{anything}": the wildcard "{produkt}.*" as Windows reads it.
bool IstSymbolVon(const std::string& name, const std::string& produkt) {
  return name == produkt || (name.size() > produkt.size() && name.starts_with(produkt) && name[produkt.size()] == '.');
}

}  // namespace

std::vector<std::string> Produktsymbole::Endungen() const {
  if (aktualisierung::Rid::IstWindows(umgebung_.Rid)) return {".ico"};
  if (umgebung_.Rid.starts_with("osx-")) return {".icns"};
  return {".png", ".svg"};
}

std::optional<fs::path> Produktsymbole::Symbol(std::string_view produkt) const {
  for (const std::string& endung : Endungen()) {
    const fs::path symbol = umgebung_.Basis / "symbole" / dateien::Pfad(std::string(produkt) + endung);
    if (dateien::IstDatei(symbol)) return symbol;
  }
  return std::nullopt;
}

void Produktsymbole::SymbolUebernehmen(const std::string& name, const fs::path& fassungsordner) const {
  for (const std::string& endung : Endungen()) {
    const fs::path symbol = fassungsordner / "symbole" / dateien::Pfad(name + endung);
    if (!dateien::IstDatei(symbol)) continue;
    const fs::path ziel = umgebung_.Basis / "symbole";
    dateien::ErstelleOrdner(ziel);
    // Copied beside it and renamed over it: a launcher killed in the middle of the copy
    // leaves a temporary file, never a part of an icon that the next run would take as whole.
    dateien::Zwischendatei neu(ziel / dateien::Pfad(name + endung));
    dateien::KopiereUeber(dateien::OeffneZumLesen(symbol), neu.Pfad());
    neu.Veroeffentliche();
    return;
  }
}

void Produktsymbole::EntferneSymbole(const std::string& produkt) const {
  const fs::path ordner = umgebung_.Basis / "symbole";
  if (!dateien::IstOrdner(ordner)) return;
  for (const dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(ordner))
    if (!eintrag.ordner && IstSymbolVon(eintrag.name, produkt)) dateien::EntferneBaum(eintrag.pfad);
}

}  // namespace velmar::starter
