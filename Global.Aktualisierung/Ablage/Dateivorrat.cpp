#include "Global.Aktualisierung/Ablage/Dateivorrat.h"

#include <algorithm>
#include <utility>

#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Sha256.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

Dateivorrat::Dateivorrat(const std::vector<Fassung>& fassungen) {
  for (const Fassung& fassung : fassungen) {
    for (const ManifestDatei& datei : fassung.dateien) {
      // A negative size is refused by the manifest's check; none would be there with it.
      if (datei.Groesse < 0) continue;
      stellen_[datei.Sha256].push_back({fassung.ordner / dateien::Pfad(datei.Pfad),
                                        static_cast<std::uint64_t>(datei.Groesse)});
    }
  }
}

std::unordered_map<std::string, fs::path> Dateivorrat::Karte() const {
  std::unordered_map<std::string, fs::path> karte;
  for (const auto& [sha256, stellen] : stellen_) {
    for (const Stelle& stelle : stellen) {
      if (dateien::Dateigroesse(stelle.pfad) != stelle.groesse) continue;
      karte.emplace(sha256, stelle.pfad);
      break;
    }
  }
  return karte;
}

std::optional<Dateivorrat::Abzug> Dateivorrat::Kopiere(const std::string& sha256, const fs::path& ziel,
                                                       std::stop_token abbruch) const {
  const auto stellen = stellen_.find(sha256);
  if (stellen == stellen_.end()) return std::nullopt;
  for (const Stelle& stelle : stellen->second) {
    // One opening of the file tells whether it is there with its size and gives the
    // bytes to copy; a file that cannot be opened counts as not there.
    dateien::Deskriptor von;
    try {
      von = dateien::OeffneZumLesen(stelle.pfad);
      if (von.Groesse(stelle.pfad) != stelle.groesse) continue;
    } catch (const Fehler& f) {
      if (!f.IstEinAusgabeOderZugriff()) throw;
      continue;
    }
    Abzug abzug;
    Sha256 hash;
    const dateien::Mitleser mitlesen = [&](const char* daten, std::size_t anzahl) {
      hash.Fuege(daten, anzahl);
      const std::size_t fehlt = Abzug::Anfang - std::min(abzug.anfang.size(), Abzug::Anfang);
      abzug.anfang.append(daten, std::min(anzahl, fehlt));
    };
    try {
      abzug.groesse = dateien::KopiereMitlesend(von, stelle.pfad, ziel, mitlesen, std::move(abbruch));
    } catch (const Fehler& f) {
      if (!f.IstEinAusgabeOderZugriff()) throw;
      return std::nullopt;
    }
    abzug.sha256 = hash.HexText();
    return abzug;
  }
  return std::nullopt;
}

}  // namespace velmar::aktualisierung
