#include "Global.Aktualisierung/Ablage/Aktivierung.h"

#include <string>
#include <system_error>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Global.Paketvertrag/Fassungsnummer.h"
#include "Global.Aktualisierung/Aufsicht/Fassungswechsel.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Zwischendatei.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

void Aktivierung::Aktivieren(const std::string& fassung) const {
  // Only a version number names a version folder: no text leads outside "fassungen".
  if (!Fassungsnummer::Gueltig(fassung) ||
      !dateien::IstDatei(ablage_.Fassungsordner(fassung) / dateien::Pfad(ablage_.Datei(vorgaben_.Hauptprogramm))))
    throw Fehler(Fehlerart::EinAusgabe, "Fassung " + fassung + " ist nicht installiert.");
  ResteWeg();
  for (const std::string& name : vorgaben_.FesteOrte) {
    if (vorgaben_.Starter && name == *vorgaben_.Starter) continue;
    const fs::path quelle = ablage_.Fassungsordner(fassung) / dateien::Pfad(ablage_.Datei(name));
    if (dateien::IstDatei(quelle)) Ersetze(quelle, ablage_.Programm(name));
  }
}

void Aktivierung::ResteWeg() const {
  if (!dateien::IstOrdner(ort_)) return;
  for (const dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(ort_)) {
    if (!eintrag.ordner && eintrag.name.find(".alt-") != std::string::npos) TryWeg(eintrag.pfad);
  }
  dateien::Zwischendatei::RaeumeOrdnerAuf(ort_);
}

void Aktivierung::Entfernen() const {
  Weg(ablage_.StandDatei());
  const fs::path programm = dateien::Pfad(ablage_.Datei(vorgaben_.Hauptprogramm));
  if (dateien::IstOrdner(ablage_.Fassungen()))
    for (const dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(ablage_.Fassungen()))
      if (eintrag.ordner) Weg(eintrag.pfad / programm);
  Weg(ort_);
}

void Aktivierung::Aufraeumen(const StandZeiger& s) const {
  if (!s) WirfArgument("s");
  const fs::path fassungen = ablage_.Fassungen();
  if (!dateien::IstOrdner(fassungen)) return;
  const std::string programm = ablage_.Datei(vorgaben_.Hauptprogramm);
  for (const dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(fassungen)) {
    if (!eintrag.ordner) continue;
    // Work folders of intakes, and what an earlier clean-up broken off left of a
    // version: a folder under a version's name without its main program is no version.
    const bool rest = eintrag.name.ends_with(".teil") || (Fassungsnummer::Gueltig(std::string_view(eintrag.name)) &&
                                                          !dateien::IstDatei(eintrag.pfad / dateien::Pfad(programm)));
    if (rest) TryWeg(eintrag.pfad);
  }
  for (const std::string& fassung : Fassungswechsel::ZuLoeschen(ablage_.Installiert(), s, vorgaben_.Hoechstens)) {
    // The main program first: broken off at any later moment, the remains are no
    // installed version, never a half-emptied one that still counts as installed.
    const fs::path hauptprogramm = ablage_.Fassungsordner(fassung) / dateien::Pfad(programm);
    TryWeg(hauptprogramm);
    if (!dateien::IstDatei(hauptprogramm)) TryWeg(ablage_.Fassungsordner(fassung));
  }
}

}  // namespace velmar::aktualisierung
