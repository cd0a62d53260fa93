// Setting the launcher up in its base folder, and removing a product with
// everything its installation registered.
#include <optional>
#include <string>
#include <system_error>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Paketvertrag/Namen.h"
#include "Global.Aktualisierung/Anmeldung/Desktopwerkzeuge.h"
#include "Global.Aktualisierung/Anmeldung/Systemanmeldung.h"
#include "Global.Aktualisierung/Anmeldung/Verknuepfungen.h"
#include "Plattform/Dateien.h"
#include "Plattform/Dateikennung.h"
#include "Plattform/Einzig.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Registrierung.h"
#include "Plattform/Text.h"
#include "Starter/Katalog.h"
#include "Starter/Starterbefehle.h"

namespace velmar::starter {

namespace {

namespace fs = std::filesystem;
using aktualisierung::Ablage;
using aktualisierung::Systemanmeldung;

// "{produkt}" or "{produkt}.{anything}": the wildcard "{produkt}.*" as Windows reads it.
bool IstSymbolVon(const std::string& name, const std::string& produkt) {
  return name == produkt || (name.size() > produkt.size() && name.starts_with(produkt) && name[produkt.size()] == '.');
}

// Deletes the product's icons directly in the folder: files and links, never a folder.
void EntferneSymbole(const fs::path& ordner, const std::string& produkt) {
  if (!dateien::IstOrdner(ordner)) return;
  std::error_code fehler;
  std::vector<fs::path> weg;
  for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
    std::error_code artfehler;
    const auto art = it->symlink_status(artfehler).type();
    if (artfehler || art == fs::file_type::directory) continue;
    if (IstSymbolVon(dateien::Utf8(it->path().filename()), produkt)) weg.push_back(it->path());
  }
  for (const fs::path& datei : weg) dateien::EntferneBaum(datei);
}

}  // namespace

bool Starterbefehle::IstDerStarter(const fs::path& programm) const {
  const fs::path starter = Umgebung().Starter();
  // The same file through another path (a link, a bind mount) is the launcher too:
  // copying it over itself would empty it.
  if (dateien::SelbeDatei(programm, starter)) return true;
  const std::string eigen = dateien::Utf8(dateien::Absolut(programm));
  const std::string ziel = dateien::Utf8(dateien::Absolut(starter));
  // Windows file names ignore letter case; elsewhere two spellings are two files.
  return aktualisierung::Rid::IstWindows(Umgebung().Rid) ? text::GleichOhneAsciiFall(eigen, ziel) : eigen == ziel;
}

void Starterbefehle::Einrichten(const fs::path& eigenerPfad) {
  const fs::path starter = Umgebung().Starter();
  dateien::ErstelleOrdner(Umgebung().Basis);
  if (!IstDerStarter(eigenerPfad)) Ablage::Ersetze(eigenerPfad, starter);
  if (Umgebung().Registry) {
    Systemanmeldung::SchemaWindows(dateien::Utf8(starter), Umgebung().Klassen, "velmar", "Velmar");
    registrierung::Schluessel::ZuordnungenGeaendert();
  } else if (Linux()) {
    Systemanmeldung::SchemaLinux(starter, Umgebung().Orte);
    aktualisierung::Desktopwerkzeuge::Auffrischen(Umgebung().Orte, Werkzeugfrist());
  }
  Melde("Eingerichtet in " + dateien::Utf8(Umgebung().Basis) + ".");
}

std::optional<std::string> Starterbefehle::Entferne(const std::string& produkt) {
  const Katalogeintrag* eintrag = Katalog::Finde(produkt);
  if (eintrag == nullptr) return Unbekannt(produkt);
  const auto sperre = Einzig::Versuche(Sperrordner(), Sperre(produkt));
  if (!sperre) {
    std::string meldung = eintrag->Anzeigename + " läuft noch.";
    Melde(meldung);
    return meldung;
  }
  // In this order, each step skipping what is gone: a run broken off anywhere is
  // completed by the next one.
  aktualisierung::Verknuepfungen::Entfernen(Verknuepfung(*eintrag), Umgebung().Orte, Umgebung().Rid);
  EntferneDateitypen(*eintrag);
  if (Linux()) aktualisierung::Desktopwerkzeuge::Auffrischen(Umgebung().Orte, Werkzeugfrist());
  if (Umgebung().Registry)
    Systemanmeldung::DeinstallationWindowsEntfernen("Velmar." + produkt, Umgebung().Deinstallation);
  NeueAblage(*eintrag).Entfernen();
  EntferneSymbole(Umgebung().Basis / "symbole", produkt);
  // The installer copy may be the very program that runs this.
  if (const auto installer = Installer(*eintrag); installer && dateien::IstDatei(*installer))
    Ablage::TryWeg(*installer);
  Melde(eintrag->Anzeigename + " entfernt.");
  return std::nullopt;
}

}  // namespace velmar::starter
