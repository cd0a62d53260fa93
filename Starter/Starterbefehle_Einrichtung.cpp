// Setting the launcher up in its base folder, and removing a product with
// everything its installation registered.
#include <chrono>
#include <optional>
#include <string>
#include <system_error>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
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
// A folder that cannot be listed is an error of the removal, as any other.
void EntferneSymbole(const fs::path& ordner, const std::string& produkt) {
  if (!dateien::IstOrdner(ordner)) return;
  for (const dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(ordner))
    if (!eintrag.ordner && IstSymbolVon(eintrag.name, produkt)) dateien::EntferneBaum(eintrag.pfad);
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
  aktualisierung::BeiseiteWeg(starter);
  if (!IstDerStarter(eigenerPfad)) aktualisierung::Ersetze(eigenerPfad, starter);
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
  // An install takes its version in, and writes its shortcuts, under the intake lock:
  // the removal waits for it, so it never pulls the store away from under a download.
  auto aufnahme = Einzig::Versuche(Sperrordner(), Aufnahmesperre(produkt));
  if (!aufnahme) {
    Melde(eintrag->Anzeigename + " wird gerade installiert; die Entfernung wartet darauf.");
    aufnahme = Einzig::Warte(Sperrordner(), Aufnahmesperre(produkt),
                             std::chrono::duration_cast<std::chrono::milliseconds>(Umgebung().Aufnahmefrist), {});
  }
  if (!aufnahme) {
    std::string meldung = eintrag->Anzeigename + " wird gerade installiert.";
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
    aktualisierung::TryWeg(*installer);
  Melde(eintrag->Anzeigename + " entfernt.");
  return std::nullopt;
}

}  // namespace velmar::starter
