#include "Starter/Startereinrichtung.h"

#include <string>

#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Global.Paketvertrag/Namen.h"
#include "Global.Aktualisierung/Anmeldung/Desktopwerkzeuge.h"
#include "Global.Aktualisierung/Anmeldung/Systemanmeldung.h"
#include "Plattform/Dateien.h"
#include "Plattform/Dateikennung.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Registrierung.h"
#include "Plattform/Text.h"

namespace velmar::starter {

namespace {

namespace fs = std::filesystem;
using aktualisierung::Systemanmeldung;

}  // namespace

bool Startereinrichtung::IstDerStarter(const fs::path& programm) const {
  const fs::path starter = umgebung_.Starter();
  // The same file through another path (a link, a bind mount) is the launcher too:
  // copying it over itself would empty it.
  if (dateien::SelbeDatei(programm, starter)) return true;
  const std::string eigen = dateien::Utf8(dateien::Absolut(programm));
  const std::string ziel = dateien::Utf8(dateien::Absolut(starter));
  // Windows file names ignore letter case; elsewhere two spellings are two files.
  return aktualisierung::Rid::IstWindows(umgebung_.Rid) ? text::GleichOhneAsciiFall(eigen, ziel) : eigen == ziel;
}

void Startereinrichtung::Einrichten(const fs::path& eigenerPfad) const {
  const fs::path starter = umgebung_.Starter();
  dateien::ErstelleOrdner(umgebung_.Basis);
  aktualisierung::BeiseiteWeg(starter);
  if (!IstDerStarter(eigenerPfad)) aktualisierung::Ersetze(eigenerPfad, starter);
  if (umgebung_.Registry) {
    Systemanmeldung::SchemaWindows(dateien::Utf8(starter), umgebung_.Klassen, "velmar", "Velmar");
    registrierung::Schluessel::ZuordnungenGeaendert();
  } else if (anmeldung_.Linux()) {
    Systemanmeldung::SchemaLinux(starter, umgebung_.Orte);
    aktualisierung::Desktopwerkzeuge::Auffrischen(umgebung_.Orte, anmeldung_.Werkzeugfrist());
  }
  protokoll_.Melde("Eingerichtet in " + dateien::Utf8(umgebung_.Basis) + ".");
}

}  // namespace velmar::starter
