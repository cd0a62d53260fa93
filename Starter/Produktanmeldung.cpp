/*
 * Makes a product known to the system and takes it back out: shortcut data, file types and URL
 * schemes, the uninstall entry, and a summary of what is installed. The environment decides the
 * way: with its registry flag set, types and schemes go to the registry classes; otherwise, on
 * Linux, file types go to a MIME package and schemes travel with the shortcut data. The open and
 * uninstall commands name the launcher and the product id, never a version.
 */
#include "Starter/Produktanmeldung.h"

#include <chrono>
#include <optional>
#include <string>

#include "Bauwerte.h"
#include "Global.Paketvertrag/Namen.h"
#include "Global.Aktualisierung/Anmeldung/Systemanmeldung.h"
#include "Global.Aktualisierung/Anmeldung/Verknuepfungen.h"
#include "Plattform/Dateien.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Registrierung.h"
#include "Plattform/Text.h"
#include "Starter/Katalog.h"

namespace velmar::starter {

namespace {

namespace fs = std::filesystem;
using aktualisierung::Systemanmeldung;
using aktualisierung::Verknuepfungen;

// Keeps a path with spaces together as one argument in the command lines built below.
std::string InAnfuehrung(const fs::path& pfad) { return "\"" + dateien::Utf8(pfad) + "\""; }

// The product's MIME-info package on Linux.
std::string Linuxname(const Katalogeintrag& eintrag) { return "velmar-" + eintrag.Produkt; }

}  // namespace

bool Produktanmeldung::Linux() const { return umgebung_.Rid.starts_with("linux-"); }

// Gives the reason why a desktop file cannot name the launcher's path, or nothing when it can.
std::optional<std::string> Produktanmeldung::Unbenennbar() const {
  const std::string_view rid = umgebung_.Rid;
  // Windows paths hold no control characters, and macOS bundles quote the path in a script.
  if (aktualisierung::Rid::IstWindows(rid) || rid.starts_with("osx-")) return std::nullopt;
  return Verknuepfungen::DesktopFehler(dateien::Utf8(umgebung_.Starter()));
}

std::chrono::milliseconds Produktanmeldung::Werkzeugfrist() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(umgebung_.Werkzeugfrist);
}

// "studio" gives "Velmar.Studio". Registering and removing both take the prefix from here; if they
// differed, removal would miss the registered types.
std::string Produktanmeldung::ProgIdPraefix(const Katalogeintrag& eintrag) {
  const std::string& produkt = eintrag.Produkt;
  // Without this return, substr(1) on an empty id would throw.
  if (produkt.empty()) return "Velmar.";
  // Product ids are ASCII, so the first character is one byte.
  return "Velmar." + text::Gross(produkt.substr(0, 1)) + produkt.substr(1);
}

// Names the place whether or not a file lies there; AppsEintrag checks that itself. The stem is
// the one Katalog::AusInstaller looks for when the copy is run.
std::optional<fs::path> Produktanmeldung::Installer(const Katalogeintrag& eintrag) const {
  if (!eintrag.Installer) return std::nullopt;
  return umgebung_.Basis / "installer" /
         dateien::Pfad(*eintrag.Installer + (aktualisierung::Rid::IstWindows(umgebung_.Rid) ? ".exe" : ""));
}

// File types and schemes are filled in only on Linux. On Windows MeldeDateitypen writes them to
// the registry instead. The icon stays empty until the product has one, with no fallback to the
// launcher here.
aktualisierung::Produktverknuepfung Produktanmeldung::Verknuepfung(const Katalogeintrag& eintrag) const {
  const auto symbol = symbole_.Symbol(eintrag.Produkt);
  return {
      .Produkt = eintrag.Produkt,
      .Anzeigename = eintrag.Anzeigename,
      .Starter = dateien::Utf8(umgebung_.Starter()),
      .Symbol = symbol ? std::optional<std::string>(dateien::Utf8(*symbol)) : std::nullopt,
      .Kennung = eintrag.Kennung,
      .Dateitypen = Linux() ? eintrag.Dateitypen : std::nullopt,
      .Schemata = Linux() ? eintrag.Schemata : std::nullopt,
  };
}

void Produktanmeldung::MeldeDateitypen(const Katalogeintrag& eintrag) const {
  const fs::path starter = umgebung_.Starter();
  // One command serves both file types and schemes. Windows puts the opened file or link in place
  // of %1, and the quotes keep one with spaces whole.
  const std::string befehl = InAnfuehrung(starter) + " --starte " + eintrag.Produkt + " -- \"%1\"";
  // Without a product icon the launcher's own is used; ",0" picks the first icon in the file.
  const std::string symbol = InAnfuehrung(symbole_.Symbol(eintrag.Produkt).value_or(starter)) + ",0";
  // A missing list and an empty one both count as no file types, which also guards the
  // dereferences below.
  const bool dateitypen = eintrag.Dateitypen && !eintrag.Dateitypen->empty();
  if (umgebung_.Registry) {
    for (const std::string& schema : eintrag.Schemata.value_or(std::vector<std::string>{}))
      Systemanmeldung::SchemaWindows(dateien::Utf8(starter), umgebung_.Klassen, schema, eintrag.Anzeigename, befehl,
                                     symbol);
    if (dateitypen)
      Systemanmeldung::DateitypenWindows(befehl, symbol, ProgIdPraefix(eintrag), *eintrag.Dateitypen,
                                         umgebung_.Klassen);
    // Called once, after the last registry write, so that whoever reacts to it finds all entries
    // in place.
    registrierung::Schluessel::ZuordnungenGeaendert();
  } else if (Linux() && dateitypen) {
    // Only file types are handled here; the schemes reach Linux through Verknuepfung.
    Systemanmeldung::DateitypenLinux(umgebung_.Orte, Linuxname(eintrag), *eintrag.Dateitypen);
  }
}

// The counterpart of MeldeDateitypen: same conditions, same prefix and same package name, so a
// change to one has to be made in the other too.
void Produktanmeldung::EntferneDateitypen(const Katalogeintrag& eintrag) const {
  const bool dateitypen = eintrag.Dateitypen && !eintrag.Dateitypen->empty();
  if (umgebung_.Registry) {
    // Removes the scheme's whole key with everything below it, for example "velmar-studio" under
    // the classes key.
    for (const std::string& schema : eintrag.Schemata.value_or(std::vector<std::string>{}))
      registrierung::Schluessel::LoescheBenutzerBaum(umgebung_.Klassen + "\\" + schema);
    if (dateitypen)
      Systemanmeldung::DateitypenWindowsEntfernen(ProgIdPraefix(eintrag), *eintrag.Dateitypen, umgebung_.Klassen);
    registrierung::Schluessel::ZuordnungenGeaendert();
  } else if (Linux() && dateitypen) {
    Systemanmeldung::DateitypenLinuxEntfernen(umgebung_.Orte, Linuxname(eintrag));
  }
}

// Never raises, so a failed clean-up cannot break the command that calls it. If the shortcut step
// throws, the file type step is skipped as well.
void Produktanmeldung::RaeumeAuf(const Katalogeintrag& eintrag) const noexcept {
  try {
    Verknuepfungen::RaeumeAuf(Verknuepfung(eintrag), umgebung_.Orte, umgebung_.Rid);
    if (Linux()) Systemanmeldung::DateitypenLinuxAufraeumen(umgebung_.Orte, Linuxname(eintrag));
  } catch (...) {
    // What cannot be named now goes with a later command.
  }
}

// Nothing for a product the catalog does not know. The version is the active one in the store's
// state and stays empty while none is active.
std::optional<aktualisierung::Deinstallationseintrag> Produktanmeldung::AppsEintrag(std::string_view produkt) const {
  const Katalogeintrag* eintrag = Katalog::Finde(produkt);
  if (eintrag == nullptr) return std::nullopt;
  const fs::path starter = umgebung_.Starter();
  const auto installer = Installer(*eintrag);
  // "Change" is offered only when the installer copy is really on disk, since its command runs
  // that file. Hauptprogramm accepts "--aendern" only as the sole argument, so nothing may be
  // added to this command. The icon is a plain path here, without the quotes and index that the
  // registry classes get.
  return aktualisierung::Deinstallationseintrag{
      .Schluessel = "Velmar." + eintrag->Produkt,
      .Anzeigename = eintrag->Anzeigename,
      .Symbol = dateien::Utf8(symbole_.Symbol(eintrag->Produkt).value_or(starter)),
      .Fassung = ablagen_.NeueAblage(*eintrag).LiesStand()->Aktiv,
      .Deinstallieren = InAnfuehrung(starter) + " --entferne " + eintrag->Produkt,
      .Ort = dateien::Utf8(ablagen_.ProduktOrt(eintrag->Produkt)),
      .Aendern = installer && dateien::IstDatei(*installer)
                     ? std::optional<std::string>(InAnfuehrung(*installer) + " --aendern")
                     : std::nullopt,
      .Herausgeber = bauwerte::Herausgeber,
  };
}

std::optional<Installationsangaben> Produktanmeldung::Angaben(std::string_view produkt) const {
  const Katalogeintrag* eintrag = Katalog::Finde(produkt);
  if (eintrag == nullptr) return std::nullopt;
  std::vector<fs::path> verknuepfungen;
  // Keeps only the shortcut paths that exist now. Folders count too, because a macOS bundle is a
  // folder.
  for (const fs::path& pfad : Verknuepfungen::Pfade(Verknuepfung(*eintrag), umgebung_.Orte, umgebung_.Rid, true))
    if (dateien::IstDatei(pfad) || dateien::IstOrdner(pfad)) verknuepfungen.push_back(pfad);
  // Read from disk at each call, so the result is a snapshot that a later switch or removal does
  // not update.
  return Installationsangaben{
      .Anzeigename = eintrag->Anzeigename,
      .Fassung = ablagen_.NeueAblage(*eintrag).LiesStand()->Aktiv,
      .Ordner = ablagen_.ProduktOrt(eintrag->Produkt),
      .Starter = umgebung_.Starter(),
      .Verknuepfungen = std::move(verknuepfungen),
      .Protokoll = protokoll_.Protokoll() / "starter.log",
  };
}

}  // namespace velmar::starter
