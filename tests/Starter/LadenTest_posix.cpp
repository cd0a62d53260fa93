// Fetching inside the launcher process where POSIX drives it: an intake lock held by
// a forked process, the lock's name over a POSIX path, and the crash count at a pace
// faster than a process starts under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"
#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Ladenfixture.h"
#include "Plattform/Einzig.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::starter {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Produktquelle;

TEST_F(Laden, EineAndereAufnahmeDesProduktsWirdAbgewartet) {
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  auto umgebung = Umgebung();
  umgebung.Aufnahmefrist = std::chrono::milliseconds(150);
  const Starterteile teile(umgebung);
  const auto ablage = teile.ablagen.NeueAblage(Studio());
  aktualisierung::OrdnerQuelle quelle(quelle_);

  const fs::path zeichen = tmp_ / "haelt";
  const std::string sperre = teile.sperren.Aufnahmesperre("studio");
  test::Kind halter([&] {
    auto einzig = Einzig::Versuche(teile.sperren.Sperrordner(), sperre);
    if (!einzig) return 3;
    test::Schreibe(zeichen, "");
    std::this_thread::sleep_for(60s);  // holds the lock until the test kills it
    return 0;
  });
  ASSERT_TRUE(test::WarteBis([&] { return fs::exists(zeichen); }, 5s));

  EXPECT_EQ(teile.lader.LadenAsync(ablage, quelle, true, {}, nullptr),
            "Ein anderer Starter nimmt gerade eine Fassung von „studio“ auf.");
  EXPECT_EQ(ablage.Installiert(), std::vector<std::string>{});
  EXPECT_EQ(Reste(ablage), std::vector<std::string>{});
  // A cancellation ends the wait at once, whatever the bound.
  std::stop_source abbruch;
  abbruch.request_stop();
  umgebung.Aufnahmefrist = std::chrono::minutes(10);
  const Fassungslader geduldig(umgebung);
  try {
    static_cast<void>(geduldig.LadenAsync(ablage, quelle, true, abbruch.get_token(), nullptr));
    ADD_FAILURE() << "no cancellation";
  } catch (const velmar::Fehler& fehler) {
    EXPECT_EQ(fehler.Art(), Fehlerart::Abbruch);
  }

  // Once the other launcher is done, the intake goes ahead.
  halter.Toete();
  halter.Warte();
  EXPECT_EQ(geduldig.LadenAsync(ablage, quelle, true, {}, nullptr), Fehlermeldung());
  EXPECT_EQ(ablage.LiesStand()->Aktiv, "1.0.0.0");
}

TEST_F(Laden, SperrnameFolgtDemGrossgeschriebenenBasisordner) {
  auto umgebung = Umgebung();
  umgebung.Basis = "/home/Jörg/.local/share/Velmar";
  const std::string name = Produktsperren(umgebung).Sperre("studio");
  // The digest computed by another tool over the upper-cased path.
  const std::string erwartet =
      test::FuehreOderWirf({"python3", "-c",
                            "import hashlib,sys; print(hashlib.sha256(sys.argv[1].upper().encode()).hexdigest()[:12], "
                            "end='')",
                            "/home/Jörg/.local/share/Velmar"});
  EXPECT_EQ(name, "Velmar.Starter.studio." + erwartet);
  umgebung.Basis = "/HOME/jörg/.local/SHARE/velmar";
  EXPECT_EQ(Produktsperren(umgebung).Sperre("studio"), name);
  umgebung.Basis = "/home/anna/.local/share/Velmar";
  EXPECT_NE(Produktsperren(umgebung).Sperre("studio"), name);
  EXPECT_EQ(Produktsperren(umgebung).Aufnahmesperre("studio"), Produktsperren(umgebung).Sperre("studio") + ".aufnahme");
}

TEST_F(Laden, WiederholteAbstuerzeOhneProbeBeendenDenLauf) {
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true, true);
  auto umgebung = Umgebung();
  umgebung.Takt = std::chrono::milliseconds(5);
  umgebung.Neustartabstand = std::chrono::milliseconds(20);
  const Starterteile teile(umgebung);
  const auto ablage = teile.ablagen.NeueAblage(Studio());
  aktualisierung::OrdnerQuelle quelle(quelle_);
  ASSERT_EQ(teile.lader.LadenAsync(ablage, quelle, true, {}, nullptr), Fehlermeldung());
  // Off probation: nothing to roll back to, the run gives up.
  ablage.SchreibeStand(aktualisierung::Stand::Neu({.Aktiv = "1.0.0.0"}));
  const fs::path aufrufe = tmp_ / "aufrufe";
  test::Umgebungsvariable a("STUDIO_AUFRUFE", aufrufe.string());
  EXPECT_EQ(teile.aufsicht.LaufAsync(Studio(), ablage, quelle, {}, tmp_ / "neustart.json", {}), 1);
  EXPECT_EQ(Meldungen(teile.umgebung).back(), "Velmar Studio stürzt wiederholt ab (Code 3).");
  // Rounds are counted, not ends: at most five starts, at least one.
  const auto gezaehlt = Produktquelle::Aufrufe(aufrufe).size();
  EXPECT_GE(gezaehlt, 1u);
  EXPECT_LE(gezaehlt, 5u);
  EXPECT_EQ(ablage.LiesStand()->Aktiv, "1.0.0.0");
}

}  // namespace
}  // namespace velmar::starter
