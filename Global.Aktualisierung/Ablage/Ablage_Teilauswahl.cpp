#include <system_error>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

namespace {

// A hand-written list of at most 512 short paths is far below this.
constexpr std::uint64_t TeilauswahlHoechstens = 1024 * 1024;

}  // namespace

Teilauswahl Ablage::LiesTeilauswahl() const {
  const fs::path datei = TeilauswahlDatei();
  if (!dateien::Vorhanden(datei, dateien::Verweise::Folgen)) return Teilauswahl::Leer();
  try {
    const std::optional<std::string> text = dateien::LiesTextBegrenzt(datei, TeilauswahlHoechstens);
    if (!text) return Teilauswahl::Leer();
    Teilauswahlergebnis ergebnis = Teilauswahl::Lies(*text);
    if (ergebnis.Auswahl) return std::move(*ergebnis.Auswahl);
  } catch (const Fehler& f) {
    if (!f.IstEinAusgabeOderZugriff()) throw;
  }
  // A damaged selection excludes nothing and never stops an intake.
  return Teilauswahl::Leer();
}

void Ablage::EntferneAusgeschlossene(const fs::path& ordner, const Teilauswahl& auswahl) const {
  if (auswahl.Ohne().empty()) return;
  // Every name below the folder is matched, not only each entry's own spelling: on a
  // file system that tells "Docs" from "docs", the entry "docs" must remove both, as
  // file-by-file intake never fetches either. Links are removed, never followed.
  struct Offen {
    fs::path ordner;
    std::string relativ;  // "/"-separated, empty for the top
  };
  std::vector<Offen> offen{{ordner, {}}};
  while (!offen.empty()) {
    const Offen jetzt = std::move(offen.back());
    offen.pop_back();
    for (dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(jetzt.ordner)) {
      std::string relativ = jetzt.relativ.empty() ? eintrag.name : jetzt.relativ + "/" + eintrag.name;
      if (auswahl.Ausgeschlossen(relativ)) {
        Weg(eintrag.pfad);
      } else if (eintrag.ordner) {
        offen.push_back({std::move(eintrag.pfad), std::move(relativ)});
      }
    }
  }
}

}  // namespace velmar::aktualisierung
