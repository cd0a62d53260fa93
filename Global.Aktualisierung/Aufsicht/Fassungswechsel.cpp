#include "Global.Aktualisierung/Aufsicht/Fassungswechsel.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "Global.Paketvertrag/Fassungsnummer.h"
#include "Plattform/Fehler.h"

namespace velmar::aktualisierung {

namespace {

bool IstFassung(std::string_view text) { return Fassungsnummer::Gueltig(text); }

const Stand& Pruefe(const StandZeiger& s) {
  if (!s) WirfArgument("s");
  return *s;
}

bool Enthaelt(const std::vector<std::string>& liste, std::string_view eintrag) {
  return std::find(liste.begin(), liste.end(), eintrag) != liste.end();
}

bool IstGeschuetzt(const Stand& s, std::string_view fassung) {
  return s.Aktiv == fassung || s.Vorher == fassung || (s.Probe && s.Probe->Fassung == fassung);
}

}  // namespace

Zielentscheid Fassungswechsel::Zielwahl(const StandZeiger& s, const std::optional<std::string>& ziel,
                                        bool beschaeftigt, const std::optional<Zeitpunkt>& letzterFehler,
                                        Zeitpunkt jetzt, Dauer pause) {
  const Stand& stand = Pruefe(s);
  if (!ziel || stand.Aktiv == *ziel || !IstFassung(*ziel)) return {Zielaktion::Bleiben, s, false};

  Zielentscheid entscheid{Zielaktion::Wechseln, Entsperrt(s, *ziel), false};
  entscheid.Geaendert = entscheid.Stand != s;
  if (Enthaelt(entscheid.Stand->Gesperrt, *ziel))
    entscheid.Aktion = Zielaktion::Gesperrt;
  else if (beschaeftigt)
    entscheid.Aktion = Zielaktion::Warten;
  else if (letzterFehler && jetzt - *letzterFehler < pause)
    entscheid.Aktion = Zielaktion::Pause;
  return entscheid;
}

StandZeiger Fassungswechsel::Entsperrt(const StandZeiger& s, std::string_view ziel) {
  const Stand& stand = Pruefe(s);
  bool gesperrteFassung = false;
  for (const std::string& eintrag : stand.Gesperrt) {
    if (!IstFassung(eintrag)) continue;
    gesperrteFassung = true;
    if (eintrag == ziel || Fassungsnummer::Vergleiche(ziel, eintrag) <= 0) return s;
  }
  if (!gesperrteFassung) return s;

  Stand neu = stand;
  std::erase_if(neu.Gesperrt, IstFassung);
  return Stand::Neu(std::move(neu));
}

StandZeiger Fassungswechsel::Umgeschaltet(const StandZeiger& s, const std::string& fassung, Zeitpunkt jetzt) {
  Stand neu = Pruefe(s);
  if (neu.Aktiv) neu.Vorher = neu.Aktiv;
  neu.Aktiv = fassung;
  neu.Probe = Probe{fassung, jetzt, 0};
  return Stand::Neu(std::move(neu));
}

StandZeiger Fassungswechsel::Abgestuerzt(const StandZeiger& s) {
  const Stand& stand = Pruefe(s);
  if (!stand.Probe) return s;
  Stand neu = stand;
  // A hand-edited count at the top of the range stays there instead of overflowing.
  if (neu.Probe->Abstuerze < std::numeric_limits<std::int32_t>::max()) ++neu.Probe->Abstuerze;
  return Stand::Neu(std::move(neu));
}

StandZeiger Fassungswechsel::Gesund(const StandZeiger& s) {
  Stand neu = Pruefe(s);
  neu.Probe.reset();
  return Stand::Neu(std::move(neu));
}

StandZeiger Fassungswechsel::Zurueckgefallen(const StandZeiger& s) {
  Stand neu = Pruefe(s);
  neu.Probe.reset();
  if (!neu.Vorher) return Stand::Neu(std::move(neu));

  const std::optional<std::string> gescheitert = std::move(neu.Aktiv);
  neu.Aktiv = std::move(neu.Vorher);
  neu.Vorher.reset();
  if (gescheitert) {
    std::erase(neu.Gesperrt, *gescheitert);
    neu.Gesperrt.push_back(*gescheitert);
  }
  return Stand::Neu(std::move(neu));
}

StandZeiger Fassungswechsel::MitSperre(const StandZeiger& s, const std::string& eintrag) {
  const Stand& stand = Pruefe(s);
  if (Enthaelt(stand.Gesperrt, eintrag)) return s;
  Stand neu = stand;
  neu.Gesperrt.push_back(eintrag);
  return Stand::Neu(std::move(neu));
}

std::vector<std::string> Fassungswechsel::ZuLoeschen(const std::vector<std::string>& installiert,
                                                     const StandZeiger& s, std::int32_t behalten) {
  const Stand& stand = Pruefe(s);
  std::vector<std::string> fassungen;
  std::copy_if(installiert.begin(), installiert.end(), std::back_inserter(fassungen), IstFassung);
  std::sort(fassungen.begin(), fassungen.end());
  fassungen.erase(std::unique(fassungen.begin(), fassungen.end()), fassungen.end());
  Fassungsnummer::Sortiere(fassungen);

  std::int64_t ueberzaehlig = static_cast<std::int64_t>(fassungen.size()) - behalten;
  std::vector<std::string> loeschen;
  for (const std::string& fassung : fassungen) {
    if (IstGeschuetzt(stand, fassung)) continue;
    if (ueberzaehlig <= 0) break;
    loeschen.push_back(fassung);
    --ueberzaehlig;
  }
  return loeschen;
}

}  // namespace velmar::aktualisierung
