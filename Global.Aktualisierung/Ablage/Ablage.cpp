/*
 * Derives the paths of a product's store from one absolute root and the settings, and reads or
 * replaces the state file there. Whether a version counts as installed is decided from the disk at
 * each call, not from the state file. Intake, activation and clean-up are handed to temporary
 * helper objects built on this store for a single call.
 */
#include "Global.Aktualisierung/Ablage/Ablage.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "Global.Aktualisierung/Ablage/Aktivierung.h"
#include "Global.Paketvertrag/Fassungsnummer.h"
#include "Global.Paketvertrag/Namen.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

// The root is read from the member vorgaben_, since the parameter has already been moved from.
// This relies on vorgaben_ being declared before ort_ in the class.
Ablage::Ablage(AblageVorgaben vorgaben)
    : vorgaben_(std::move(vorgaben)), ort_(dateien::Absolut(dateien::Pfad(vorgaben_.Ort))) {}

fs::path Ablage::Fassungen() const { return ort_ / "fassungen"; }
fs::path Ablage::StandDatei() const { return ort_ / "stand.json"; }
fs::path Ablage::TeilauswahlDatei() const { return ort_ / "teilauswahl.json"; }
// Does not check the text: a caller holding an unverified version must test it with
// Fassungsnummer::Gueltig first, as Startprogramm does.
fs::path Ablage::Fassungsordner(std::string_view fassung) const { return Fassungen() / dateien::Pfad(fassung); }

std::string Ablage::Datei(std::string_view name) const {
  std::string datei(name);
  // The configured identifier decides, not the system this runs on.
  if (Rid::IstWindows(vorgaben_.Rid)) datei += ".exe";
  return datei;
}

fs::path Ablage::Programm(std::string_view name) const { return ort_ / dateien::Pfad(Datei(name)); }

std::vector<std::string> Ablage::Pflicht() const {
  // A list that is present but empty is returned as it is; only an absent one falls back to the
  // main program.
  if (vorgaben_.Pflicht) return *vorgaben_.Pflicht;
  return {vorgaben_.Hauptprogramm};
}

std::optional<fs::path> Ablage::Startprogramm(const std::optional<std::string>& fassung) const {
  const auto& feste = vorgaben_.FesteOrte;
  std::optional<fs::path> kandidat;
  // A main program with a fixed place is found without looking at the version, so an absent or
  // invalid one does no harm here.
  if (std::find(feste.begin(), feste.end(), vorgaben_.Hauptprogramm) != feste.end()) {
    kandidat = Programm(vorgaben_.Hauptprogramm);
  } else if (Fassungsnummer::Gueltig(fassung)) {
    // Only a version number names a version folder: any other text comes from a damaged
    // state file and could point outside "fassungen" ("../../x").
    kandidat = Fassungsordner(*fassung) / dateien::Pfad(Datei(vorgaben_.Hauptprogramm));
  }
  if (kandidat && dateien::IstDatei(*kandidat)) return kandidat;
  return std::nullopt;
}

std::vector<std::string> Ablage::Installiert() const {
  std::vector<std::string> fassungen;
  const fs::path ordner = Fassungen();
  // A store that has not taken in anything yet has no such folder and simply yields an empty list.
  if (!dateien::IstOrdner(ordner)) return fassungen;

  const std::string programm = Datei(vorgaben_.Hauptprogramm);
  for (dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(ordner)) {
    // The name is checked first, so folders such as "1.2.0.0.teil" drop out, and a version folder
    // without its main program is not reported as installed.
    if (Fassungsnummer::Gueltig(std::string_view(eintrag.name)) && dateien::IstOrdner(eintrag.pfad) &&
        dateien::IstDatei(eintrag.pfad / dateien::Pfad(programm)))
      fassungen.push_back(std::move(eintrag.name));
  }
  // The folder order is arbitrary; equal versions written differently (1.2.0.0, 1.02.0.0)
  // keep a fixed order this way.
  std::sort(fassungen.begin(), fassungen.end(), text::OrdinalKleiner{});
  Fassungsnummer::Sortiere(fassungen);
  return fassungen;
}

StandZeiger Ablage::LiesStand() const {
  const fs::path datei = StandDatei();
  if (!dateien::Vorhanden(datei, dateien::Verweise::Folgen)) return Stand::Leer();
  try {
    const std::optional<std::string> text = dateien::LiesTextBegrenzt(datei, StandHoechstens);
    if (!text) return Stand::Leer();
    return Stand::AusJson(*text);
  } catch (const Fehler& f) {
    // Only input/output and access errors count as an empty state; any other error goes on to the
    // caller.
    if (f.IstEinAusgabeOderZugriff()) return Stand::Leer();
    throw;
  }
}

void Ablage::SchreibeStand(const StandZeiger& s) const {
  // Checked before the disk is touched, so a null state neither creates the folder nor replaces
  // the file.
  if (!s) WirfArgument("s");
  // The constructor creates nothing, so the first write may find no root folder to put the file
  // in.
  dateien::ErstelleOrdner(ort_);
  dateien::ErsetzeAtomar(StandDatei(), Stand::ZuJson(*s));
}

std::optional<std::string> Ablage::AufnehmenAsync(const fs::path& paket, const FassungsAuftrag& a, IQuelle& quelle,
                                                  std::stop_token abbruch,
                                                  const Paketaufnahme::Fortschritt& fortschritt,
                                                  const std::optional<std::string>& sha256) const {
  return Paketaufnahme(*this).AufnehmenAsync(paket, a, quelle, std::move(abbruch), fortschritt, sha256);
}

std::optional<std::string> Ablage::AufnehmenAsync(const fs::path& paket, const FassungsAuftrag& a,
                                                  std::stop_token abbruch,
                                                  const std::optional<std::string>& sha256) const {
  // Without a source or a progress callback, this call selects the archive overload of the intake.
  return Paketaufnahme(*this).AufnehmenAsync(paket, a, std::move(abbruch), sha256);
}

std::optional<std::string> Ablage::AufnehmenAsync(Paketdatei& paket, const FassungsAuftrag& a, std::stop_token abbruch,
                                                  const std::optional<std::string>& sha256) const {
  return Paketaufnahme(*this).AufnehmenAsync(paket, a, std::move(abbruch), sha256);
}

void Ablage::Aktivieren(const std::string& fassung) const { Aktivierung(*this).Aktivieren(fassung); }

// Works from the state the caller passes in; "stand.json" is not read here.
void Ablage::Aufraeumen(const StandZeiger& s) const { Aktivierung(*this).Aufraeumen(s); }

void Ablage::ResteWeg() const { Aktivierung(*this).ResteWeg(); }

void Ablage::Entfernen() const { Aktivierung(*this).Entfernen(); }

}  // namespace velmar::aktualisierung
