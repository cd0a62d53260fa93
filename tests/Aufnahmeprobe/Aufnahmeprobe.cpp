// One intake in a process of its own, for the test that kills intakes at any moment
// (tests/Global.Aktualisierung/Ablage/AufnahmeAbbruchTest.cpp). The store has the tests'
// usual settings (Vorgaben.h); files of a file-by-file intake are copied from the
// "dateien" folder of a source laid out as Quellordner lays it out.
//
//   aufnahmeprobe ABLAGE archiv PAKET FASSUNG SHA256
//   aufnahmeprobe ABLAGE einzeln PAKET FASSUNG SHA256 QUELLORDNER
//
// Ends with 0 when the version was taken in, 1 with the message when it was refused,
// 2 when the intake raised an error.
//
// And the switch that follows an intake, as the launcher makes it, with the main
// program at a fixed place in the store root (so that activation replaces it):
//
//   aufnahmeprobe ABLAGE umschalten FASSUNG
//
// activates the version, writes the state with it on probation unless it is active
// already (a repeated run after a broken-off one), and cleans the store up.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Paketaufnahme.h"
#include "Global.Aktualisierung/Aufsicht/Fassungswechsel.h"
#include "Plattform/Zeitpunkt.h"
#include "Plattform/Pfadtext.h"
#include "tests/Global.Aktualisierung/Aufnahmehilfe.h"
#include "tests/Global.Aktualisierung/Vorgaben.h"

int main(int argc, char** argv) {
  using namespace velmar;
  const std::string art = argc > 2 ? argv[2] : "";
  if (!((argc == 6 && art == "archiv") || (argc == 7 && art == "einzeln") || (argc == 4 && art == "umschalten"))) {
    std::fprintf(stderr, "aufnahmeprobe ABLAGE archiv|einzeln PAKET FASSUNG SHA256 [QUELLORDNER]\n"
                         "aufnahmeprobe ABLAGE umschalten FASSUNG\n");
    return 2;
  }
  try {
    if (art == "umschalten") {
      aktualisierung::AblageVorgaben vorgaben = test::Vorgaben(dateien::Pfad(argv[1]));
      vorgaben.FesteOrte = {vorgaben.Hauptprogramm};
      const aktualisierung::Ablage ablage(vorgaben);
      const std::string fassung = argv[3];
      ablage.Aktivieren(fassung);
      if (const auto stand = ablage.LiesStand(); stand->Aktiv != fassung)
        ablage.SchreibeStand(aktualisierung::Fassungswechsel::Umgeschaltet(stand, fassung, Zeitpunkt::JetztUtc()));
      ablage.Aufraeumen(ablage.LiesStand());
      return 0;
    }
    const aktualisierung::Ablage ablage(test::Vorgaben(dateien::Pfad(argv[1])));
    const std::filesystem::path paket = dateien::Pfad(argv[3]);
    const std::string fassung = argv[4];
    const aktualisierung::FassungsAuftrag auftrag{.Fassung = fassung,
                                                  .Sha256 = argv[5],
                                                  .Signatur = {},
                                                  .Url = "fassungen/" + fassung + "/linux-x64.paket",
                                                  .Einzeldateien = art == "einzeln"};
    std::optional<std::string> meldung;
    if (art == "archiv") {
      meldung = ablage.AufnehmenAsync(paket, auftrag, {});
    } else {
      test::Quellordner quelle(dateien::Pfad(argv[6]));
      meldung = aktualisierung::Paketaufnahme(ablage).AufnehmenEinzelnAsync(paket, auftrag, quelle.Holer(), {});
    }
    if (!meldung) return 0;
    std::fprintf(stderr, "%s\n", meldung->c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
}
