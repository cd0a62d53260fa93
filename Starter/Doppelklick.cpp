#include "Starter/Doppelklick.h"

#include <exception>
#include <string>

#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Fehlermeldung.h"
#include "Starter/Anzeige/Starteranzeige.h"
#include "Starter/Hauptprogramm.h"
#include "Starter/Produktablage.h"
#include "Starter/Produktanmeldung.h"
#include "Starter/Starterprotokoll.h"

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
  // A display that went away closed the window as a user would; the log says why.
  struct Verlust {
    Starterbefehle& befehle;
    const Katalogeintrag& eintrag;
    ~Verlust() {
      if (!Starteranzeige::AnzeigeWeg()) return;
      try {
        Starterprotokoll(befehle.Umgebung())
            .Melde("Die Verbindung zur Anzeige ist abgebrochen; das Fenster von " + eintrag.Anzeigename +
                   " ist geschlossen.");
      } catch (...) {
        // Nothing more to tell it with.
      }
    }
  } verlust{befehle, eintrag};
  return AusfuehrenAsync(befehle, eintrag, eigenerPfad, abbruch, *anzeige);
}

int Doppelklick::AendernAsync(Starterbefehle& befehle, const Katalogeintrag& eintrag,
                              const std::optional<std::filesystem::path>& eigenerPfad, std::stop_source& abbruch) {
  const std::filesystem::path installiert = befehle.Umgebung().Starter();
  return AusfuehrenAsync(befehle, eintrag, dateien::IstDatei(installiert) ? installiert : eigenerPfad, abbruch);
}

int Doppelklick::AusfuehrenAsync(Starterbefehle& befehle, const Katalogeintrag& eintrag,
                                 const std::optional<std::filesystem::path>& eigenerPfad, std::stop_source& abbruch,
                                 IStarteranzeige& anzeige) {
  const Starterprotokoll protokoll(befehle.Umgebung());
  const Produktanmeldung anmeldung(befehle.Umgebung());
  anzeige.Zeige(eintrag.Anzeigename, Produktablage(befehle.Umgebung()).ProduktOrt(eintrag.Produkt), abbruch);
  Fehlermeldung fehler;
  // A failure of another kind, late in the install (a path too long for a shell
  // link, a file held open): the user sees it on the error page and finds it in the
  // log, and the flow still ends abnormally, as such failures end every command.
  std::exception_ptr unerwartet;
  try {
    anzeige.Report({"Richtet den Starter ein …", 0, 0});
    if (!eigenerPfad || eigenerPfad->empty()) throw Fehler(Fehlerart::UngueltigeOperation, "Eigener Pfad unbekannt.");
    fehler = anmeldung.Unbenennbar();
    if (fehler) {
      protokoll.Melde(fehler.Text());
    } else {
      befehle.Einrichten(*eigenerPfad);
      fehler = befehle.InstalliereAsync(eintrag.Produkt, true, std::nullopt, abbruch.get_token(), &anzeige);
    }
  } catch (const Fehler& f) {
    if (f.Art() == Fehlerart::Abbruch) throw;
    if (!ZeigtDieSeite(f)) unerwartet = std::current_exception();
    fehler = f.what();
    // Shown on the error page, and kept in the log the page names.
    if (!unerwartet) protokoll.Melde(fehler.Text());
  } catch (const std::exception& f) {
    unerwartet = std::current_exception();
    fehler = f.what();
  }
  if (abbruch.stop_requested()) {
    if (unerwartet) std::rethrow_exception(unerwartet);
    return 1;
  }

  const auto angaben = anmeldung.Angaben(eintrag.Produkt);
  if (fehler) {
    if (unerwartet) protokoll.Melde(fehler.Text());
    anzeige.Fehler(eintrag.Anzeigename, fehler.Text(), angaben->Protokoll);
    return unerwartet ? AbnormalesEnde : 1;
  }
  if (!anzeige.Fertig(*angaben)) return 0;
  return befehle.StarteAsync(eintrag.Produkt, {}, std::nullopt, abbruch.get_token());
}

}  // namespace velmar::starter
