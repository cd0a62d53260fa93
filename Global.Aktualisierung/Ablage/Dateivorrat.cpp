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

Dateivorrat::Dateivorrat(std::vector<Fassung> fassungen) : fassungen_(std::move(fassungen)) {
  std::unordered_map<std::string_view, std::size_t> letzte;
  for (std::size_t f = 0; f < fassungen_.size(); ++f) {
    const std::vector<ManifestDatei>& liste = fassungen_[f].dateien;
    for (std::size_t d = 0; d < liste.size(); ++d) {
      // A negative size is refused by the manifest's check; none would be there with it.
      if (liste[d].Groesse < 0) continue;
      const std::size_t stelle = stellen_.size();
      stellen_.push_back({static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(d), Keine});
      const auto [frueher, neu] = letzte.try_emplace(liste[d].Sha256, stelle);
      if (neu) {
        erste_.emplace(liste[d].Sha256, stelle);
      } else {
        stellen_[frueher->second].naechste = stelle;
        frueher->second = stelle;
      }
    }
  }
}

fs::path Dateivorrat::Pfad(const Stelle& s) const {
  return fassungen_[s.fassung].ordner / dateien::Pfad(Datei(s).Pfad);
}

std::unordered_map<std::string, fs::path> Dateivorrat::Karte() const {
  std::unordered_map<std::string, fs::path> karte;
  for (const auto& [sha256, erste] : erste_) {
    for (std::size_t i = erste; i != Keine; i = stellen_[i].naechste) {
      const Stelle& stelle = stellen_[i];
      fs::path pfad = Pfad(stelle);
      if (dateien::Dateigroesse(pfad) != static_cast<std::uint64_t>(Datei(stelle).Groesse)) continue;
      karte.emplace(sha256, std::move(pfad));
      break;
    }
  }
  return karte;
}

std::optional<Dateivorrat::Abzug> Dateivorrat::Kopiere(std::string_view sha256, const fs::path& ziel,
                                                       std::stop_token abbruch) const {
  const auto erste = erste_.find(sha256);
  if (erste == erste_.end()) return std::nullopt;
  for (std::size_t i = erste->second; i != Keine; i = stellen_[i].naechste) {
    const Stelle& stelle = stellen_[i];
    const fs::path pfad = Pfad(stelle);
    // One opening of the file tells whether it is there with its size and gives the
    // bytes to copy; a file that cannot be opened counts as not there.
    dateien::Deskriptor von;
    try {
      von = dateien::OeffneZumLesen(pfad);
      if (von.Groesse(pfad) != static_cast<std::uint64_t>(Datei(stelle).Groesse)) continue;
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
      abzug.groesse = dateien::KopiereMitlesend(von, pfad, ziel, mitlesen, std::move(abbruch));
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
