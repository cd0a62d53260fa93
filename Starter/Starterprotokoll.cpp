#include "Starter/Starterprotokoll.h"

#include <string>

#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Zeitpunkt.h"
#include "Starter/Anzeige/Terminalzeile.h"

namespace velmar::starter {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";

}  // namespace

void Starterprotokoll::Melde(std::string_view meldung) const {
  std::string eintrag = LokaleZeitJetzt();
  eintrag += ' ';
  eintrag += meldung;
  eintrag += "\r\n";
  try {
    dateien::ErstelleOrdner(Protokoll());
    // One append per entry and no lock: every launcher of the user shares the file.
    // Kept below a bound like the product's log, so a product that restarts for ever
    // cannot fill the disk with it.
    dateien::HaengeAnRotierend(Protokoll() / "starter.log", eintrag, Bom, Protokollgrenze);
  } catch (const Fehler& fehler) {
    if (!fehler.IstEinAusgabeOderZugriff()) throw;
  }
  // One line on the error stream with a single write, so lines of concurrent launchers
  // do not mix; a progress line on the terminal is drawn again below it.
  Terminalzeile::Fehlerstrom().Schreibe(meldung);
}

std::filesystem::path Starterprotokoll::Protokoll() const { return umgebung_.Basis / "protokoll"; }

}  // namespace velmar::starter
