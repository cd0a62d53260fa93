#include "Global.Aktualisierung/Ablage/Ablage.h"

#include <exception>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "Global.Paketvertrag/Fassungsnummer.h"
#include "Global.Aktualisierung/Aufsicht/Fassungswechsel.h"
#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

namespace {

// "{name}.alt-" and 8 random lower-case hexadecimal digits.
fs::path BeiseiteName(const fs::path& ziel) {
  std::random_device zufall;
  std::uniform_int_distribution<int> ziffer(0, 15);
  std::string name = dateien::Utf8(ziel.filename()) + ".alt-";
  for (int i = 0; i < 8; ++i) name += text::HexZiffer(static_cast<unsigned>(ziffer(zufall)));
  return ziel.parent_path() / dateien::Pfad(name);
}

}  // namespace

void Ablage::Aktivieren(const std::string& fassung) const {
  // Only a version number names a version folder: no text leads outside "fassungen".
  if (!Fassungsnummer::Gueltig(fassung) ||
      !dateien::IstDatei(Fassungsordner(fassung) / dateien::Pfad(Datei(vorgaben_.Hauptprogramm))))
    throw Fehler(Fehlerart::EinAusgabe, "Fassung " + fassung + " ist nicht installiert.");
  ResteWeg();
  for (const std::string& name : vorgaben_.FesteOrte) {
    if (vorgaben_.Starter && name == *vorgaben_.Starter) continue;
    const fs::path quelle = Fassungsordner(fassung) / dateien::Pfad(Datei(name));
    if (dateien::IstDatei(quelle)) Ersetze(quelle, Programm(name));
  }
}

void Ablage::Ersetze(const fs::path& quelle, const fs::path& ziel) {
  // A source that cannot be read is not the target's fault: the target stays where it is.
  const dateien::Deskriptor von = dateien::OeffneZumLesen(quelle);
  try {
    dateien::KopiereUeber(von, ziel);
    return;
  } catch (const Fehler& f) {
    std::error_code fehler;
    if (!f.IstEinAusgabeOderZugriff() || !fs::exists(fs::symlink_status(ziel, fehler))) throw;
  }
  // The running program keeps its file under the new name; the next start uses the copy.
  fs::path beiseite = BeiseiteName(ziel);
  while (!dateien::VerschiebeOhneErsetzen(ziel, beiseite)) beiseite = BeiseiteName(ziel);
  dateien::KopiereUeber(von, ziel);
}

void Ablage::ResteWeg() const {
  if (!dateien::IstOrdner(ort_)) return;
  for (const dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(ort_)) {
    if (!eintrag.ordner && eintrag.name.find(".alt-") != std::string::npos) TryWeg(eintrag.pfad);
  }
}

void Ablage::Aufraeumen(const StandZeiger& s) const {
  if (!s) WirfArgument("s");
  const fs::path fassungen = Fassungen();
  if (!dateien::IstOrdner(fassungen)) return;
  for (const dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(fassungen)) {
    if (eintrag.ordner && eintrag.name.ends_with(".teil")) TryWeg(eintrag.pfad);
  }
  for (const std::string& fassung : Fassungswechsel::ZuLoeschen(Installiert(), s, vorgaben_.Hoechstens))
    TryWeg(Fassungsordner(fassung));
}

void Ablage::Weg(const fs::path& pfad) { dateien::EntferneBaum(pfad); }

void Ablage::TryWeg(const fs::path& pfad) noexcept { dateien::TryEntferneBaum(pfad); }

}  // namespace velmar::aktualisierung
