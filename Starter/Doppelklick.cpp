#include "Starter/Doppelklick.h"

#include <string>

#include "Plattform/Fehler.h"
#include "Starter/Anzeige/Starteranzeige.h"

namespace velmar::starter {

namespace {

// The failures the flow shows on its error page instead of ending: input/output
// and access errors (a failed HTTP request among them) and invalid operations.
bool ZeigtDieSeite(const Fehler& fehler) {
  return fehler.IstEinAusgabeOderZugriff() || fehler.Art() == Fehlerart::UngueltigeOperation;
}

}  // namespace

int Doppelklick::AusfuehrenAsync(Starterbefehle& befehle, const Katalogeintrag& eintrag,
                                 const std::optional<std::filesystem::path>& eigenerPfad, std::stop_source& abbruch) {
  const auto anzeige = Starteranzeige::Neu(befehle.Umgebung().Orte.Desktop);
  return AusfuehrenAsync(befehle, eintrag, eigenerPfad, abbruch, *anzeige);
}

int Doppelklick::AusfuehrenAsync(Starterbefehle& befehle, const Katalogeintrag& eintrag,
                                 const std::optional<std::filesystem::path>& eigenerPfad, std::stop_source& abbruch,
                                 IStarteranzeige& anzeige) {
  anzeige.Zeige(eintrag.Anzeigename, befehle.ProduktOrt(eintrag.Produkt), abbruch);
  std::optional<std::string> fehler;
  try {
    anzeige.Report({"Richtet den Starter ein …", 0, 0});
    if (!eigenerPfad || eigenerPfad->empty()) throw Fehler(Fehlerart::UngueltigeOperation, "Eigener Pfad unbekannt.");
    fehler = befehle.Unbenennbar();
    if (fehler) {
      befehle.Melde(*fehler);
    } else {
      befehle.Einrichten(*eigenerPfad);
      fehler = befehle.InstalliereAsync(eintrag.Produkt, true, std::nullopt, abbruch.get_token(), &anzeige);
    }
  } catch (const Fehler& f) {
    if (!ZeigtDieSeite(f)) throw;
    fehler = f.what();
  }
  if (abbruch.stop_requested()) return 1;

  const auto angaben = befehle.Angaben(eintrag.Produkt);
  if (fehler) {
    anzeige.Fehler(eintrag.Anzeigename, *fehler, angaben->Protokoll);
    return 1;
  }
  if (!anzeige.Fertig(*angaben)) return 0;
  return befehle.StarteAsync(eintrag.Produkt, {}, std::nullopt, abbruch.get_token());
}

}  // namespace velmar::starter
