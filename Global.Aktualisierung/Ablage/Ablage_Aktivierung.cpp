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
#include "Plattform/Zwischendatei.h"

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
  // The copy is made beside the target and renamed over it: a full disk, a crash or
  // a second launcher doing the same leaves the old program or the new one at the
  // target, never a part of one.
  dateien::Zwischendatei neu(ziel);
  dateien::KopiereUeber(von, neu.Pfad());
  try {
    neu.Veroeffentliche();
    return;
  } catch (const Fehler& f) {
    // Only a refused rename is mended by moving the target aside; the new program in
    // place with its folder not flushed is reported as it is.
    if (neu.IstVeroeffentlicht() || !f.IstEinAusgabeOderZugriff() || !dateien::Vorhanden(ziel, dateien::Verweise::Selbst))
      throw;
  }
  // A running program's file cannot be replaced on Windows, but it can be renamed: it
  // keeps running from the moved file, and the next start uses the copy.
  fs::path beiseite = BeiseiteName(ziel);
  while (!dateien::VerschiebeOhneErsetzen(ziel, beiseite)) beiseite = BeiseiteName(ziel);
  neu.Veroeffentliche();
}

void Ablage::BeiseiteWeg(const fs::path& ziel) noexcept {
  try {
    const fs::path ordner = ziel.parent_path();
    if (!dateien::IstOrdner(ordner)) return;
    const std::string name = dateien::Utf8(ziel.filename()) + ".alt-";
    for (const dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(ordner))
      if (!eintrag.ordner && eintrag.name.starts_with(name)) TryWeg(eintrag.pfad);
    dateien::Zwischendatei::RaeumeAuf(ziel);
  } catch (const Fehler&) {
    // What cannot be listed now is tried again by the next command.
  }
}

void Ablage::ResteWeg() const {
  if (!dateien::IstOrdner(ort_)) return;
  for (const dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(ort_)) {
    if (!eintrag.ordner && eintrag.name.find(".alt-") != std::string::npos) TryWeg(eintrag.pfad);
  }
  dateien::Zwischendatei::RaeumeOrdnerAuf(ort_);
}

void Ablage::Entfernen() const {
  Weg(StandDatei());
  const fs::path programm = dateien::Pfad(Datei(vorgaben_.Hauptprogramm));
  if (dateien::IstOrdner(Fassungen()))
    for (const dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(Fassungen()))
      if (eintrag.ordner) Weg(eintrag.pfad / programm);
  Weg(ort_);
}

void Ablage::Aufraeumen(const StandZeiger& s) const {
  if (!s) WirfArgument("s");
  const fs::path fassungen = Fassungen();
  if (!dateien::IstOrdner(fassungen)) return;
  const std::string programm = Datei(vorgaben_.Hauptprogramm);
  for (const dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(fassungen)) {
    if (!eintrag.ordner) continue;
    // Work folders of intakes, and what an earlier clean-up broken off left of a
    // version: a folder under a version's name without its main program is no version.
    const bool rest = eintrag.name.ends_with(".teil") || (Fassungsnummer::Gueltig(std::string_view(eintrag.name)) &&
                                                          !dateien::IstDatei(eintrag.pfad / dateien::Pfad(programm)));
    if (rest) TryWeg(eintrag.pfad);
  }
  for (const std::string& fassung : Fassungswechsel::ZuLoeschen(Installiert(), s, vorgaben_.Hoechstens)) {
    // The main program first: broken off at any later moment, the remains are no
    // installed version, never a half-emptied one that still counts as installed.
    const fs::path hauptprogramm = Fassungsordner(fassung) / dateien::Pfad(programm);
    TryWeg(hauptprogramm);
    if (!dateien::IstDatei(hauptprogramm)) TryWeg(Fassungsordner(fassung));
  }
}

void Ablage::Weg(const fs::path& pfad) { dateien::EntferneBaum(pfad); }

void Ablage::TryWeg(const fs::path& pfad) noexcept { dateien::TryEntferneBaum(pfad); }

}  // namespace velmar::aktualisierung
