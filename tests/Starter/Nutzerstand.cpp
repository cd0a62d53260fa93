#include "Plattform/Pfadtext.h"
#include "Nutzerstand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "Plattform/Einzig.h"
#include "Plattform/Registrierung.h"
#include "Plattform/System.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::test {

namespace fs = std::filesystem;

namespace {

std::mutex nutzermutex;
int nutzerfixturen = 0;
std::optional<Einzig> nutzersperre;

// A user that cannot be cleaned fails the test; it never ends the test program.
// Wine lets go of an ended process's folders a moment after its end, on a loaded
// machine seconds later: tries for half a minute.
void Weg(const fs::path& pfad) {
  std::error_code fehler;
  const bool weg = WarteBis(
      [&] {
        fs::remove_all(pfad, fehler);
        return !fehler;
      },
      std::chrono::seconds(30));
  if (!weg) ADD_FAILURE() << "cannot remove " << dateien::Utf8(pfad) << ": " << fehler.message();
}

}  // namespace

void WarteBisFrei(const fs::path& ordner) {
  if (system::Systemteil() != "win") return;
  fs::path beiseite = ordner;
  beiseite += ".frei";
  const bool frei = WarteBis(
      [&] {
        std::error_code fehler;
        fs::rename(ordner, beiseite, fehler);
        return !fehler;
      },
      std::chrono::seconds(30));
  if (frei) return fs::rename(beiseite, ordner);
  ADD_FAILURE() << dateien::Utf8(ordner) << " is still held";
}

// The prefix's user is taken by the first fixture of a test program and given back
// by the last: a fixture inside another must not wait for itself.
FrischerNutzer::FrischerNutzer() {
  if (system::AufWindows) {
    std::lock_guard sperre(nutzermutex);
    if (nutzerfixturen++ == 0) {
      // The prefix's temporary folder is the one all its processes share.
      nutzersperre = Einzig::Warte(fs::temp_directory_path() / "velmar-tests", "wine-nutzer", std::chrono::minutes(10), {});
      if (!nutzersperre) ADD_FAILURE() << "the prefix's user stayed taken for ten minutes";
    }
  }
  Raeume();
}

FrischerNutzer::~FrischerNutzer() {
  Raeume();
  if (system::AufWindows) {
    std::lock_guard sperre(nutzermutex);
    if (--nutzerfixturen == 0) nutzersperre.reset();
  }
}

void FrischerNutzer::Raeume() {
  if (system::Systemteil() != "win") return;
  using system::BekannterOrdner;
  if (const auto lokal = system::Bekannt(BekannterOrdner::LokaleAnwendungsdaten)) Weg(*lokal / "Velmar");
  if (const auto menue = system::Bekannt(BekannterOrdner::Startmenueprogramme)) Weg(*menue / "Velmar");
  if (const auto desktop = system::Bekannt(BekannterOrdner::Desktop)) Weg(*desktop / "Velmar Studio.lnk");
  // Named here, not taken from the catalog: what a faulty launcher wrote goes too.
  const std::string klassen = "Software\\Classes\\";
  for (const char* schluessel : {"velmar", "velmar-studio"})
    registrierung::Schluessel::LoescheBenutzerBaum(klassen + schluessel);
  for (const char* endung : {"sln", "slnx", "csproj", "vxaml"}) {
    registrierung::Schluessel::LoescheBenutzerBaum(klassen + "Velmar.Studio." + endung);
    registrierung::Schluessel::LoescheBenutzerBaum(klassen + "." + endung);
  }
  registrierung::Schluessel::LoescheBenutzerBaum("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmar.studio");
}

}  // namespace velmar::test
