// The install command: the newest version into the store, then shortcuts, file
// types, URL schemes and the uninstall entry; and the names all of these use.
#include <chrono>
#include <optional>
#include <string>

#include "Bauwerte.h"
#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Paketvertrag/Namen.h"
#include "Global.Aktualisierung/Anmeldung/Desktopwerkzeuge.h"
#include "Global.Aktualisierung/Anmeldung/Systemanmeldung.h"
#include "Global.Aktualisierung/Anmeldung/Verknuepfungen.h"
#include "Plattform/Dateien.h"
#include "Plattform/Einzig.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Registrierung.h"
#include "Plattform/Text.h"
#include "Starter/Katalog.h"
#include "Starter/Starterbefehle.h"

namespace velmar::starter {

namespace {

namespace fs = std::filesystem;
using aktualisierung::Systemanmeldung;
using aktualisierung::Verknuepfungen;

// The quotes keep a path with spaces one argument when the system splits the command line, as in
// "C:\Program Files\velmar.exe" --starte studio.
std::string InAnfuehrung(const fs::path& pfad) { return "\"" + dateien::Utf8(pfad) + "\""; }

// The product's MIME-info package on Linux.
std::string Linuxname(const Katalogeintrag& eintrag) { return "velmar-" + eintrag.Produkt; }

}  // namespace

std::optional<std::string> Starterbefehle::InstalliereAsync(const std::string& produkt, bool desktop,
                                                            const std::optional<std::string>& quelle,
                                                            std::stop_token abbruch, IStarteranzeige* anzeige) {
  const Katalogeintrag* eintrag = Katalog::Finde(produkt);
  if (eintrag == nullptr) return Unbekannt(produkt);
  // Before anything is fetched: a launcher no shortcut could start is no installation.
  if (auto fehler = Unbenennbar()) {
    Melde(*fehler);
    return fehler;
  }
  const aktualisierung::Ablage ablage = NeueAblage(*eintrag);
  if (quelle) MerkeQuelle(produkt, *quelle);

  if (!ablage.LiesStand()->Aktiv) {
    std::optional<std::string> fehler;
    try {
      const auto q = Quelle(*eintrag);
      fehler = LadenAsync(ablage, *q, true, abbruch, anzeige);
    } catch (const Fehler& f) {
      if (f.Art() != Fehlerart::Abbruch) throw;
    }
    // A download that the cancellation broke off fails like any other: it is the cancellation.
    if (abbruch.stop_requested()) fehler = "Installation abgebrochen.";
    // A target the switch rules refuse (a blocked version) leaves nothing to start:
    // that is no installation.
    else if (!fehler && !ablage.LiesStand()->Aktiv)
      fehler = "Die Quelle bietet keine Fassung von " + eintrag->Anzeigename + ", die sich verwenden lässt.";
    if (fehler) {
      Melde(*fehler);
      return fehler;
    }
  }

  // Shortcuts and registrations under the intake lock, for which a removal waits: a
  // removal that ran before it took the product away, and nothing is registered for it.
  std::optional<Einzig> aufnahme;
  try {
    aufnahme = Einzig::Warte(Sperrordner(), Aufnahmesperre(produkt),
                             std::chrono::duration_cast<std::chrono::milliseconds>(Umgebung().Aufnahmefrist), abbruch);
  } catch (const Fehler& f) {
    if (f.Art() != Fehlerart::Abbruch) throw;
  }
  std::optional<std::string> fehler;
  if (abbruch.stop_requested())
    fehler = "Installation abgebrochen.";
  else if (!aufnahme)
    fehler = "Ein anderer Starter nimmt gerade eine Fassung von „" + produkt + "“ auf.";
  else if (!ablage.LiesStand()->Aktiv)
    fehler = eintrag->Anzeigename + " wurde während der Installation entfernt.";
  if (fehler) {
    Melde(*fehler);
    return fehler;
  }

  // A launcher killed between its switch and the icon's take-over left the icon out.
  if (!Symbol(produkt)) SymbolUebernehmen(produkt, ablage.Fassungsordner(*ablage.LiesStand()->Aktiv));

  // The command line's install by a launcher that was never set up (run from a
  // download folder) sets it up first: the shortcuts and registrations name the
  // installed launcher, which must then be there.
  if (einrichtenAus_ && !einrichtenAus_->empty() && !dateien::IstDatei(Umgebung().Starter()))
    Einrichten(*einrichtenAus_);
  if (anzeige != nullptr) anzeige->Report({"Legt die Verknüpfungen an …", 0, 0});
  Verknuepfungen::Anlegen(Verknuepfung(*eintrag), Umgebung().Orte, Umgebung().Rid, desktop, Werkzeugfrist());
  MeldeDateitypen(*eintrag);
  if (Linux()) aktualisierung::Desktopwerkzeuge::Auffrischen(Umgebung().Orte, Werkzeugfrist());
  if (Umgebung().Registry) Systemanmeldung::DeinstallationWindows(*AppsEintrag(produkt), Umgebung().Deinstallation);

  Melde(eintrag->Anzeigename + " " + ablage.LiesStand()->Aktiv.value_or("–") + " installiert in " +
        dateien::Utf8(ablage.Ort()) + ".");
  return std::nullopt;
}

bool Starterbefehle::Linux() const { return Umgebung().Rid.starts_with("linux-"); }

std::optional<std::string> Starterbefehle::Unbenennbar() const {
  const std::string_view rid = Umgebung().Rid;
  // Windows paths hold no control characters, and macOS bundles quote the path in a script.
  if (aktualisierung::Rid::IstWindows(rid) || rid.starts_with("osx-")) return std::nullopt;
  return Verknuepfungen::DesktopFehler(dateien::Utf8(Umgebung().Starter()));
}

std::chrono::milliseconds Starterbefehle::Werkzeugfrist() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Umgebung().Werkzeugfrist);
}

std::string Starterbefehle::ProgIdPraefix(const Katalogeintrag& eintrag) {
  const std::string& produkt = eintrag.Produkt;
  // An empty id is answered here because substr(1) of an empty string raises std::out_of_range.
  if (produkt.empty()) return "Velmar.";
  // Product ids are ASCII, so the first character is one byte.
  return "Velmar." + text::Gross(produkt.substr(0, 1)) + produkt.substr(1);
}

std::optional<fs::path> Starterbefehle::Installer(const Katalogeintrag& eintrag) const {
  if (!eintrag.Installer) return std::nullopt;
  return Umgebung().Basis / "installer" /
         dateien::Pfad(*eintrag.Installer + (aktualisierung::Rid::IstWindows(Umgebung().Rid) ? ".exe" : ""));
}

std::optional<fs::path> Starterbefehle::Symbol(std::string_view produkt) const {
  for (const std::string& endung : Endungen()) {
    const fs::path symbol = Umgebung().Basis / "symbole" / dateien::Pfad(std::string(produkt) + endung);
    if (dateien::IstDatei(symbol)) return symbol;
  }
  return std::nullopt;
}

aktualisierung::Produktverknuepfung Starterbefehle::Verknuepfung(const Katalogeintrag& eintrag) const {
  const auto symbol = Symbol(eintrag.Produkt);
  return {
      .Produkt = eintrag.Produkt,
      .Anzeigename = eintrag.Anzeigename,
      .Starter = dateien::Utf8(Umgebung().Starter()),
      .Symbol = symbol ? std::optional<std::string>(dateien::Utf8(*symbol)) : std::nullopt,
      .Kennung = eintrag.Kennung,
      .Dateitypen = Linux() ? eintrag.Dateitypen : std::nullopt,
      .Schemata = Linux() ? eintrag.Schemata : std::nullopt,
  };
}

void Starterbefehle::MeldeDateitypen(const Katalogeintrag& eintrag) const {
  const fs::path starter = Umgebung().Starter();
  const std::string befehl = InAnfuehrung(starter) + " --starte " + eintrag.Produkt + " -- \"%1\"";
  const std::string symbol = InAnfuehrung(Symbol(eintrag.Produkt).value_or(starter)) + ",0";
  const bool dateitypen = eintrag.Dateitypen && !eintrag.Dateitypen->empty();
  if (Umgebung().Registry) {
    for (const std::string& schema : eintrag.Schemata.value_or(std::vector<std::string>{}))
      Systemanmeldung::SchemaWindows(dateien::Utf8(starter), Umgebung().Klassen, schema, eintrag.Anzeigename, befehl,
                                     symbol);
    if (dateitypen)
      Systemanmeldung::DateitypenWindows(befehl, symbol, ProgIdPraefix(eintrag), *eintrag.Dateitypen,
                                         Umgebung().Klassen);
    registrierung::Schluessel::ZuordnungenGeaendert();
  } else if (Linux() && dateitypen) {
    Systemanmeldung::DateitypenLinux(Umgebung().Orte, Linuxname(eintrag), *eintrag.Dateitypen);
  }
}

void Starterbefehle::EntferneDateitypen(const Katalogeintrag& eintrag) const {
  const bool dateitypen = eintrag.Dateitypen && !eintrag.Dateitypen->empty();
  if (Umgebung().Registry) {
    for (const std::string& schema : eintrag.Schemata.value_or(std::vector<std::string>{}))
      registrierung::Schluessel::LoescheBenutzerBaum(Umgebung().Klassen + "\\" + schema);
    if (dateitypen)
      Systemanmeldung::DateitypenWindowsEntfernen(ProgIdPraefix(eintrag), *eintrag.Dateitypen, Umgebung().Klassen);
    registrierung::Schluessel::ZuordnungenGeaendert();
  } else if (Linux() && dateitypen) {
    Systemanmeldung::DateitypenLinuxEntfernen(Umgebung().Orte, Linuxname(eintrag));
  }
}

std::optional<aktualisierung::Deinstallationseintrag> Starterbefehle::AppsEintrag(std::string_view produkt) const {
  const Katalogeintrag* eintrag = Katalog::Finde(produkt);
  if (eintrag == nullptr) return std::nullopt;
  const fs::path starter = Umgebung().Starter();
  const auto installer = Installer(*eintrag);
  // The key has to match the "Velmar." name that Entferne deletes. A change command is offered
  // only while the installer copy is really there.
  return aktualisierung::Deinstallationseintrag{
      .Schluessel = "Velmar." + eintrag->Produkt,
      .Anzeigename = eintrag->Anzeigename,
      .Symbol = dateien::Utf8(Symbol(eintrag->Produkt).value_or(starter)),
      .Fassung = NeueAblage(*eintrag).LiesStand()->Aktiv,
      .Deinstallieren = InAnfuehrung(starter) + " --entferne " + eintrag->Produkt,
      .Ort = dateien::Utf8(ProduktOrt(eintrag->Produkt)),
      .Aendern = installer && dateien::IstDatei(*installer)
                     ? std::optional<std::string>(InAnfuehrung(*installer) + " --aendern")
                     : std::nullopt,
      .Herausgeber = bauwerte::Herausgeber,
  };
}

std::optional<Installationsangaben> Starterbefehle::Angaben(std::string_view produkt) const {
  const Katalogeintrag* eintrag = Katalog::Finde(produkt);
  if (eintrag == nullptr) return std::nullopt;
  // Keeps only the paths that exist, as a file or a folder, so a shortcut that was not created is
  // not shown.
  std::vector<fs::path> verknuepfungen;
  for (const fs::path& pfad : Verknuepfungen::Pfade(Verknuepfung(*eintrag), Umgebung().Orte, Umgebung().Rid, true))
    if (dateien::IstDatei(pfad) || dateien::IstOrdner(pfad)) verknuepfungen.push_back(pfad);
  return Installationsangaben{
      .Anzeigename = eintrag->Anzeigename,
      .Fassung = NeueAblage(*eintrag).LiesStand()->Aktiv,
      .Ordner = ProduktOrt(eintrag->Produkt),
      .Starter = Umgebung().Starter(),
      .Verknuepfungen = std::move(verknuepfungen),
      .Protokoll = Protokoll() / "starter.log",
  };
}

}  // namespace velmar::starter
