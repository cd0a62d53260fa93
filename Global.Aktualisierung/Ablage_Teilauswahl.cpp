#include <system_error>
#include <vector>

#include "Global.Aktualisierung/Ablage.h"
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
  std::error_code fehler;
  if (!fs::exists(datei, fehler)) return Teilauswahl::Leer();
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
    std::error_code fehler;
    std::vector<fs::directory_entry> eintraege;
    for (fs::directory_iterator it(jetzt.ordner, fehler), ende; !fehler && it != ende; it.increment(fehler))
      eintraege.push_back(*it);
    if (fehler) WirfSystemfehler(fehler, "Lesen von „" + jetzt.ordner.string() + "“");

    for (const fs::directory_entry& eintrag : eintraege) {
      const std::string name = eintrag.path().filename().string();
      std::string relativ = jetzt.relativ.empty() ? name : jetzt.relativ + "/" + name;
      if (auswahl.Ausgeschlossen(relativ)) {
        Weg(eintrag.path());
      } else if (eintrag.symlink_status(fehler).type() == fs::file_type::directory) {
        offen.push_back({eintrag.path(), std::move(relativ)});
      }
    }
  }
}

}  // namespace velmar::aktualisierung
