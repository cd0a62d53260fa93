// The installer window on a real desktop (a GTK window on Xvfb, the task dialog
// under Wine on Xvfb), driven through its toolkit's controls as a user's clicks
// arrive, every page photographed. The same tests on both systems.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <stop_token>
#include <string>
#include <thread>

#include "Bildschirm.h"
#include "Fenstertreiber.h"
#include "Plattform/Fenster.h"
#include "Starter/Anzeige/Aufgabenfenster.h"
#include "Vielberichte.h"

namespace velmar::starter {
namespace {

using namespace std::chrono_literals;
using test::Seitenbild;

constexpr int Starten = Aufgabenfenster::StartenKnopf;

// What a page asked for after the window closed says on the error stream.
std::string SchonGeschlossen() {
  return test::Systemname() == "windows" ? "Aufgabendialog: schon geschlossen.\n" : "Fenster: schon geschlossen.\n";
}

// Paths as the system writes them; only their texts go on the pages.
struct Orte {
  std::filesystem::path desktop, ziel, starter, verknuepfung, protokoll;
};
Orte DieOrte() {
  if (test::Systemname() == "windows")
    return {"C:\\Nutzer\\Desktop", "C:\\Nutzer\\Velmar\\studio", "C:\\Nutzer\\Velmar\\velmar.exe",
            "C:\\Nutzer\\Desktop\\Velmar Studio.lnk", "C:\\Nutzer\\Velmar\\protokoll\\starter.log"};
  return {"/home/nutzer/Desktop", "/home/nutzer/.local/share/velmar/studio & <ordner>",
          "/home/nutzer/.local/share/velmar/velmar", "/home/nutzer/Desktop/Velmar Studio.desktop",
          "/home/nutzer/.local/share/velmar/protokoll/starter.log"};
}

class Fenstertest : public testing::Test {
 protected:
  void SetUp() override {
    if (!fenster::Fenster::Verfuegbar())
      GTEST_SKIP() << "kein GTK 3 oder keine grafische Sitzung (DISPLAY/WAYLAND_DISPLAY): "
                      "Debians libgtk-3-0 unter tests/Fenster/unter-xvfb";
    if (test::Shell("command -v import > /dev/null") != 0) GTEST_SKIP() << "ImageMagick fehlt";
  }

  // The progress page, shown; false when it did not come up.
  bool Zeige(Aufgabenfenster& fenster) {
    fenster.Zeige("Velmar Studio", orte_.ziel, abbruch_);
    return test::WarteAufSeite([](const Seitenbild& s) { return test::HatKnopf(s, fenster::Abbrechen); }).has_value();
  }
  Installationsangaben Angaben() const {
    return {"Velmar Studio", "2.0.0.1", orte_.ziel, orte_.starter, {orte_.verknuepfung}, orte_.protokoll};
  }

  const Orte orte_ = DieOrte();
  std::stop_source abbruch_;
};

TEST_F(Fenstertest, FertigseiteStartetMitEigenemKnopf) {
  Aufgabenfenster fenster(orte_.desktop);
  ASSERT_TRUE(Zeige(fenster));
  fenster.Report({"Lädt Fassung 2.0.0.1 …", 1572864, 3145728});
  const auto fortschritt = test::WarteAufSeite([](const Seitenbild& s) { return s.prozent == 50; });
  ASSERT_TRUE(fortschritt) << "der Balken steht bei 50 %";
  EXPECT_EQ(fortschritt->titel, "Velmar Studio");
  EXPECT_TRUE(test::Zeigt(*fortschritt, "Velmar Studio wird installiert")) << fortschritt->text;
  EXPECT_TRUE(test::Zeigt(*fortschritt, "Lädt Fassung 2.0.0.1 … 1,5 MB von 3,0 MB (50 %)\n\nZiel: " +
                                            orte_.ziel.string()))
      << fortschritt->text;
  EXPECT_GT(test::Foto("fortschritt"), 16);

  auto fertig = std::async(std::launch::async, [&] { return fenster.Fertig(Angaben()); });
  const auto seite = test::WarteAufSeite([](const Seitenbild& s) { return test::HatKnopf(s, Starten); });
  ASSERT_TRUE(seite);
  EXPECT_TRUE(test::Zeigt(*seite, "Velmar Studio 2.0.0.1 ist installiert.")) << seite->text;
  EXPECT_TRUE(test::HatKnopf(*seite, fenster::Schliessen));
  EXPECT_GT(test::Foto("fertig"), 16);
  ASSERT_EQ(fertig.wait_for(0s), std::future_status::timeout) << "Fertig wartet auf den Nutzer";
  ASSERT_TRUE(test::Druecke(Starten));
  EXPECT_TRUE(fertig.get());
  EXPECT_FALSE(abbruch_.stop_requested());
}

TEST_F(Fenstertest, SchliessenNachDemWechselBrichtNichtsAb) {
  struct Fall {
    const char* name;
    bool fehlerseite;
    bool schliessfeld;  // the window's close box instead of the Close button
    bool erwartet;
  };
  for (const Fall& fall : {Fall{"Schliessen", false, false, false}, Fall{"Schliessfeld", false, true, false},
                           Fall{"Fehlerseite", true, false, true}}) {
    SCOPED_TRACE(fall.name);
    Aufgabenfenster fenster(orte_.desktop);
    ASSERT_TRUE(Zeige(fenster));
    auto antwort = std::async(std::launch::async, [&] {
      return fall.fehlerseite ? fenster.Fehler("Velmar Studio", "Die Quelle ist nicht erreichbar.", orte_.protokoll)
                              : fenster.Fertig(Angaben());
    });
    const auto seite = test::WarteAufSeite([](const Seitenbild& s) { return test::HatKnopf(s, fenster::Schliessen); });
    ASSERT_TRUE(seite);
    if (fall.fehlerseite) {
      EXPECT_TRUE(test::Zeigt(*seite, "Velmar Studio liess sich nicht installieren")) << seite->text;
      EXPECT_TRUE(test::Zeigt(*seite, "Die Quelle ist nicht erreichbar.\n\nEinzelheiten im Protokoll: " +
                                          orte_.protokoll.string()))
          << seite->text;
      EXPECT_GT(test::Foto("fehler"), 16);
    }
    ASSERT_TRUE(fall.schliessfeld ? test::SchliesseFenster() : test::Druecke(fenster::Schliessen));
    EXPECT_EQ(antwort.get(), fall.erwartet);
    EXPECT_FALSE(abbruch_.stop_requested()) << "nach dem Seitenwechsel bricht kein Knopf ab";
  }
}

TEST_F(Fenstertest, AbbrechenSignalisiertDenAbbruch) {
  for (const bool schliessfeld : {false, true}) {
    SCOPED_TRACE(schliessfeld ? "Schliessfeld" : "Abbrechen");
    std::stop_source abbruch;
    abbruch_ = abbruch;
    Aufgabenfenster fenster(orte_.desktop);
    ASSERT_TRUE(Zeige(fenster));
    ASSERT_TRUE(schliessfeld ? test::SchliesseFenster() : test::Druecke(fenster::Abbrechen));
    EXPECT_TRUE(test::WarteAufZu()) << "das Fenster schliesst sofort";
    EXPECT_TRUE(test::WarteBis([&] { return abbruch.stop_requested(); }));
    // The window is gone: no page to change to, and the user cancelled.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fenster.Fertig(Angaben()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), SchonGeschlossen());
  }
}

// The process is asked to end (SIGTERM, Ctrl+C) while the finished or error page
// waits for the user: the window closes and the call returns.
TEST_F(Fenstertest, EndeDesProzessesSchliesstDieLetzteSeite) {
  for (const bool fehlerseite : {false, true}) {
    SCOPED_TRACE(fehlerseite ? "Fehlerseite" : "Fertigseite");
    std::stop_source abbruch;
    abbruch_ = abbruch;
    Aufgabenfenster fenster(orte_.desktop);
    ASSERT_TRUE(Zeige(fenster));
    auto antwort = std::async(std::launch::async, [&] {
      return fehlerseite ? fenster.Fehler("Velmar Studio", "x", orte_.protokoll) : fenster.Fertig(Angaben());
    });
    ASSERT_TRUE(test::WarteAufSeite([](const Seitenbild& s) { return test::HatKnopf(s, fenster::Schliessen); }));
    abbruch.request_stop();
    ASSERT_EQ(antwort.wait_for(20s), std::future_status::ready) << "die Seite schliesst";
    EXPECT_EQ(antwort.get(), fehlerseite) << "Fertig startet nichts; Fehler war gezeigt";
    EXPECT_TRUE(test::WarteAufZu());
  }
}

TEST_F(Fenstertest, OhneGezeigtesFensterStartetDasProdukt) {
  Aufgabenfenster fenster(orte_.desktop);
  fenster.Report({"Lädt Fassung 2.0.0.1 …", 1, 2});
  testing::internal::CaptureStderr();
  EXPECT_TRUE(fenster.Fertig(Angaben()));
  EXPECT_FALSE(fenster.Fehler("Velmar Studio", "x", orte_.protokoll));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), SchonGeschlossen() + SchonGeschlossen());
}

// The download's byte counter reports from many threads; the page draws each
// percentage at most once, never goes back, and ends at what was reported last.
TEST_F(Fenstertest, VieleThreadsZeichnenNurWasDieSeiteBraucht) {
  Aufgabenfenster fenster(orte_.desktop);
  ASSERT_TRUE(Zeige(fenster));
  test::LadeAusVielenThreads(fenster, 8, 4000);
  const auto seite = test::WarteAufSeite([](const Seitenbild& s) { return s.prozent == 100; });
  ASSERT_TRUE(seite);
  EXPECT_TRUE(test::Zeigt(*seite, test::Ladetext + " 0,0 MB von 0,0 MB (100 %)")) << "der letzte Stand steht da\n"
                                                                                    << seite->text;
  const auto gezeichnet = fenster.Gezeichnet();
  EXPECT_EQ(gezeichnet.prozent, 100);
  EXPECT_EQ(gezeichnet.text, test::Ladetext);
  EXPECT_EQ(gezeichnet.moduswechsel, 1);
  EXPECT_GE(gezeichnet.balkenstaende, 1);
  EXPECT_LE(gezeichnet.balkenstaende, 101) << "jeder Prozentwert höchstens einmal";
  EXPECT_LE(gezeichnet.inhalte, 101) << "jeder Prozentwert höchstens einmal";
  EXPECT_FALSE(abbruch_.stop_requested());
}

// Cancel runs the installation's stop callbacks on the window's thread; one that
// waits (here: until every report has returned) must not stall the reports.
TEST_F(Fenstertest, BerichteWartenNieAufDasFenster) {
  std::promise<void> berichtet;
  std::shared_future<void> alleZurueck = berichtet.get_future().share();
  std::atomic<bool> haelt{false};
  std::stop_callback rueckruf(abbruch_.get_token(), [&] {
    haelt.store(true);
    alleZurueck.wait();
  });
  Aufgabenfenster fenster(orte_.desktop);
  // Goes first: the window's thread is let go on every path, before the window is closed.
  test::Freigabe freigabe(berichtet);
  ASSERT_TRUE(Zeige(fenster));
  fenster.Report({test::Ladetext, 0, 0});
  ASSERT_TRUE(test::Druecke(fenster::Abbrechen));
  ASSERT_TRUE(test::WarteBis([&] { return haelt.load(); })) << "der Fenster-Thread steht im Abbruch";
  // A report that waited for the window's thread would never return here.
  test::LadeAusVielenThreads(fenster, 8, 2000);
  freigabe.Gib();
  EXPECT_TRUE(test::WarteAufZu());
  EXPECT_TRUE(abbruch_.stop_requested());
}

TEST_F(Fenstertest, SchliesstBeimAufraeumen) {
  {
    Aufgabenfenster fenster(orte_.desktop);
    ASSERT_TRUE(Zeige(fenster));
  }
  EXPECT_FALSE(fenster::probe::Lies()) << "kein Fenster mehr offen";
}

}  // namespace
}  // namespace velmar::starter
