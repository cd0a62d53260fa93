// "teilauswahl.json".
#include "Global.Aktualisierung/Ablage/Teilauswahl.h"
#include "fuzz/Fuzzziel.h"

// Parses arbitrary bytes, which must yield either a selection or an error, never both and never
// neither.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  using velmar::aktualisierung::Teilauswahl;
  const auto gelesen = Teilauswahl::Lies(velmar::fuzz::Text(daten, groesse));
  velmar::fuzz::Verlange(gelesen.Auswahl.has_value() == gelesen.Fehler.Gut());
  if (gelesen.Auswahl) {
    velmar::fuzz::Verlange(gelesen.Auswahl->Ohne().size() <= Teilauswahl::HoechstensEintraege);
    // Either answer is accepted; this only runs the lookup over whatever entries were parsed.
    static_cast<void>(gelesen.Auswahl->Ausgeschlossen("a/b/c.dll"));
  }
  return 0;
}
