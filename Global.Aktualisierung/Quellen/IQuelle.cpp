/*
 * Holds what sources share: a download built on the virtual HolenAsync, a refusal of pieces once
 * their list is checked, the doubling retry pause, and the rewording of an intake that failed on a
 * stalled read.
 */
#include "Global.Aktualisierung/Quellen/IQuelle.h"

#include <algorithm>
#include <system_error>

#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Sha256.h"
#include "Plattform/Warten.h"

namespace velmar::aktualisierung {

bool Quellfristen::Pausiere(int versuch, const std::stop_token& abbruch) const {
  // The exponent is held to 0..10, so the shift cannot overflow: with a Pause of 500 ms, tries 1,
  // 2 and 3 wait 500, 1000 and 2000 ms, try 11 and later 512 s.
  return Warte(Pause * (1 << std::clamp(versuch - 1, 0, 10)), abbruch);
}

Holergebnis IQuelle::HoleAsync(const std::string& relativ, const std::filesystem::path& ziel, const Holweise& weise,
                               std::stop_token abbruch) {
  Holergebnis ergebnis;
  // The untouched result means Gescheitert and not Fortsetzbar.
  if (!HolenAsync(relativ, ziel, weise.Hoechstens, abbruch)) return ergebnis;
  if (weise.Pruefsumme) ergebnis.Sha256 = Sha256::VonDatei(ziel, abbruch);
  if (weise.Fortschritt) {
    if (const std::optional<std::uint64_t> groesse = dateien::Dateigroesse(ziel)) weise.Fortschritt(*groesse, *groesse);
  }
  ergebnis.Ausgang = Holausgang::Geholt;
  return ergebnis;
}

Bereichsausgang IQuelle::HoleBereicheAsync(const std::string&, const std::vector<Dateibereich>& bereiche,
                                           const Bereichsempfang&, std::stop_token) {
  PruefeBereiche(bereiche);
  return Bereichsausgang::NichtUnterstuetzt;
}

void IQuelle::PruefeBereiche(const std::vector<Dateibereich>& bereiche) {
  std::uint64_t frei = 0;
  for (const Dateibereich& b : bereiche) {
    // Touching pieces pass: after {0, 10}, a start of 10 is accepted, 9 refused. The last test
    // keeps the sum below from wrapping.
    if (b.Laenge == 0 || b.Anfang < frei || b.Laenge > UINT64_MAX - b.Anfang) WirfArgument("bereiche");
    frei = b.Anfang + b.Laenge;
  }
}

std::optional<std::string> VorOrtAufgenommen(const Paketdatei& paket, std::string_view stillstand,
                                             const std::function<std::optional<std::string>()>& aufnehmen) {
  std::optional<std::string> fehler;
  try {
    fehler = aufnehmen();
  } catch (const Fehler& f) {
    if (!f.IstEinAusgabeOderZugriff() || !paket.Datei().Stillgestanden()) throw;
    return std::string(stillstand);
  }
  // Only a failure is reworded; a success stands even after a stall.
  if (fehler && paket.Datei().Stillgestanden()) return std::string(stillstand);
  return fehler;
}

}  // namespace velmar::aktualisierung
