// The GTK installer window on a real X server (Xvfb), driven with xdotool as a
// user's keyboard would, every page photographed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stop_token>
#include <string>
#include <thread>

#include "Bildschirm.h"
#include "Plattform/Gtkfenster.h"
#include "Starter/Anzeige/Desktopfenster.h"
#include "Vielberichte.h"

namespace velmar::starter {
namespace {

using namespace std::chrono_literals;

class Desktopfenstertest : public testing::Test {
 protected:
  void SetUp() override {
    if (!gtk::Fenster::Verfuegbar())
      GTEST_SKIP() << "kein GTK 3 oder keine grafische Sitzung (DISPLAY/WAYLAND_DISPLAY): "
                      "Debians libgtk-3-0 unter tests/Fenster/unter-xvfb";
    if (test::Shell("command -v xdotool > /dev/null && command -v import > /dev/null") != 0)
      GTEST_SKIP() << "xdotool oder ImageMagick fehlt";
  }
};

// Presses the key in the window with the title, once it is up, as the user would.
bool Taste(const std::string& taste, const std::string& titel = "Velmar Studio") {
  return test::Shell("timeout 10 xdotool search --sync --onlyvisible --name '^" + titel +
                     "$' windowfocus --sync key --clearmodifiers " + taste) == 0;
}

// Photographs the screen once the page has been drawn (more than a handful of colours).
int Foto(const std::string& name) {
  int farben = 0;
  for (int i = 0; i < 10 && farben <= 16; ++i) {
    std::this_thread::sleep_for(300ms);
    farben = test::Bildschirmfoto(name);
  }
  return farben;
}

Installationsangaben Angaben() {
  return {"Velmar Studio", "2.0.0.1", "/home/nutzer/.local/share/velmar/studio", "/home/nutzer/.local/share/velmar/velmar",
          {"/home/nutzer/.local/share/applications/de.velmar.studio.desktop", "/home/nutzer/Desktop/Velmar Studio.desktop"},
          "/home/nutzer/.local/share/velmar/protokoll/starter.log"};
}

TEST_F(Desktopfenstertest, FertigseiteStartetMitDerVorgabe) {
  auto fenster = Desktopfenster::Neu("/home/nutzer/Desktop");
  ASSERT_NE(fenster, nullptr);
  std::stop_source abbruch;
  fenster->Zeige("Velmar Studio", "/home/nutzer/.local/share/velmar/studio & <ordner>", abbruch);
  fenster->Report({"Lädt Fassung 2.0.0.1 …", 1572864, 3145728});
  EXPECT_GT(Foto("linux-fortschritt"), 16);
  auto fertig = std::async(std::launch::async, [&] { return fenster->Fertig(Angaben()); });
  EXPECT_GT(Foto("linux-fertig"), 16);
  ASSERT_EQ(fertig.wait_for(0s), std::future_status::timeout) << "Fertig wartet auf den Nutzer";
  ASSERT_TRUE(Taste("Return"));
  ASSERT_EQ(fertig.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(fertig.get());
  EXPECT_FALSE(abbruch.stop_requested());
}

TEST_F(Desktopfenstertest, AbbrechenSignalisiertDenAbbruch) {
  auto fenster = Desktopfenster::Neu("/home/nutzer/Desktop");
  ASSERT_NE(fenster, nullptr);
  std::stop_source abbruch;
  fenster->Zeige("Velmar Studio", "/home/nutzer/.local/share/velmar/studio", abbruch);
  ASSERT_TRUE(Taste("Return"));  // the only button, Cancel, has the focus
  for (int i = 0; i < 100 && !abbruch.stop_requested(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(abbruch.stop_requested());
  // The window is gone: no page to change to, and the user cancelled.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(fenster->Fertig(Angaben()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fenster: schon geschlossen.\n");
}

TEST_F(Desktopfenstertest, FehlerseiteZeigtDasProtokoll) {
  auto fenster = Desktopfenster::Neu("/home/nutzer/Desktop");
  ASSERT_NE(fenster, nullptr);
  std::stop_source abbruch;
  fenster->Zeige("Velmar Studio", "/home/nutzer/.local/share/velmar/studio", abbruch);
  auto fehler = std::async(std::launch::async, [&] {
    return fenster->Fehler("Velmar Studio", "Die Quelle ist nicht erreichbar.",
                           "/home/nutzer/.local/share/velmar/protokoll/starter.log");
  });
  EXPECT_GT(Foto("linux-fehler"), 16);
  ASSERT_TRUE(Taste("Return"));  // Close
  ASSERT_EQ(fehler.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(fehler.get());
  EXPECT_FALSE(abbruch.stop_requested()) << "nach dem Seitenwechsel bricht kein Knopf ab";
}

TEST_F(Desktopfenstertest, OhneGezeigtesFensterStartetDasProdukt) {
  auto fenster = Desktopfenster::Neu("/home/nutzer/Desktop");
  ASSERT_NE(fenster, nullptr);
  fenster->Report({"x", 1, 2});
  testing::internal::CaptureStderr();
  EXPECT_TRUE(fenster->Fertig(Angaben()));
  EXPECT_FALSE(fenster->Fehler("Velmar Studio", "x", "/p/starter.log"));
  testing::internal::GetCapturedStderr();
}

// The download's byte counter reports from many threads; the window is given each
// percentage at most once, never goes back, and ends at what was reported last.
TEST_F(Desktopfenstertest, VieleThreadsZeichnenNurWasDieSeiteBraucht) {
  auto fenster = Desktopfenster::Neu("/home/nutzer/Desktop");
  ASSERT_NE(fenster, nullptr);
  std::stop_source abbruch;
  fenster->Zeige("Velmar Studio", "/home/nutzer/.local/share/velmar/studio", abbruch);
  test::LadeAusVielenThreads(*fenster, 8, 4000);
  const auto gezeichnet = fenster->Gezeichnet();
  EXPECT_EQ(gezeichnet.prozent, 100);
  EXPECT_EQ(gezeichnet.text, test::Ladetext);
  EXPECT_EQ(gezeichnet.moduswechsel, 1);
  EXPECT_GE(gezeichnet.balkenstaende, 1);
  EXPECT_LE(gezeichnet.balkenstaende, 101) << "jeder Prozentwert höchstens einmal";
  EXPECT_LE(gezeichnet.inhalte, 101) << "jeder Prozentwert höchstens einmal";
  EXPECT_GT(Foto("linux-viele"), 16);
  EXPECT_FALSE(abbruch.stop_requested());
}

// Cancel runs the installation's stop callbacks on the GTK thread; one that waits
// (here: until every report has returned) must not stall the reports.
TEST_F(Desktopfenstertest, BerichteWartenNieAufDasFenster) {
  std::stop_source abbruch;
  std::promise<void> berichtet;
  std::shared_future<void> alleZurueck = berichtet.get_future().share();
  std::atomic<bool> haelt{false};
  std::stop_callback rueckruf(abbruch.get_token(), [&] {
    haelt.store(true);
    alleZurueck.wait();
  });
  auto fenster = Desktopfenster::Neu("/home/nutzer/Desktop");
  ASSERT_NE(fenster, nullptr);
  // Goes first: the GTK thread is let go on every path, before the window is closed.
  test::Freigabe freigabe(berichtet);
  fenster->Zeige("Velmar Studio", "/home/nutzer/.local/share/velmar/studio", abbruch);
  fenster->Report({test::Ladetext, 0, 0});
  ASSERT_TRUE(Taste("Return"));  // Cancel
  for (int i = 0; i < 200 && !haelt.load(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(haelt.load()) << "der GTK-Thread steht im Abbruch";
  // A report that waited for the GTK thread would never return here.
  test::LadeAusVielenThreads(*fenster, 8, 2000);
  freigabe.Gib();
  EXPECT_TRUE(abbruch.stop_requested());
}

}  // namespace
}  // namespace velmar::starter
