// The double-click flow of a renamed copy of the built launcher with the GTK
// window on a real X server (Xvfb): the user presses the window's keys with
// xdotool, every page photographed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include "Bildschirm.h"
#include "Fenstertreiber.h"
#include "Plattform/Fenster.h"
#include "Plattform/System.h"
#include "Plattform/Unterprozess.h"
#include "tests/Starter/Nutzer.h"
#include "tests/Starter/Produktquelle.h"
#include "tests/Starter/Starterhilfe.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/Signal.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Presses the key in the window with the title, once it is up.
bool Taste(const std::string& taste) {
  // The key text goes to the shell unquoted, so "shift+Tab Return" becomes two arguments and
  // xdotool presses them one after the other. --sync waits for the window, and timeout ends that
  // wait after 20 s with a code other than 0.
  return Shell("timeout 20 xdotool search --sync --onlyvisible --name '^Velmar Studio$' windowfocus --sync key "
               "--clearmodifiers " + taste) == 0;
}

class DoppelklickImFenster : public testing::Test {
 protected:
  void SetUp() override {
    if (!fenster::Fenster::Verfuegbar()) GTEST_SKIP() << "kein GTK 3 oder keine grafische Sitzung";
    if (Shell("command -v xdotool > /dev/null") != 0) GTEST_SKIP() << "xdotool fehlt";
    if (!Produktquelle::Bereit()) GTEST_SKIP() << "Diese Fassung trägt die Wurzel eines Herstellers.";
  }

  // Starts the download `name` (a browser's name for a second download) without
  // arguments, as a double-click does.
  system::Unterprozess Doppelklick(const std::string& quelle, const std::string& name = "velmar-studio (2)") {
    Schreibe(nutzer_.Ablage() / "quelle.txt", quelle);
    const fs::path kopie = nutzer_.Herunterladen(name);
    nutzer_.Ende(0);
    return nutzer_.StarteProgramm(kopie, {});
  }

  // A desktop session's user, the launcher drawing on the test's display.
  Nutzer nutzer_{{.Laufzeitordner = true}};
};

TEST_F(DoppelklickImFenster, InstalliertUndStartetAufWunsch) {
  const fs::path quelle = nutzer_.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true);
  auto lauf = Doppelklick(quelle.string());
  // The finished page comes once the installation is logged (after the version, the
  // shortcuts and the desktop's caches).
  ASSERT_TRUE(
      WarteBis([&] { return nutzer_.Ausgabe().find(" installiert in ") != std::string::npos || !lauf.Laeuft(); }))
      << nutzer_.Ausgabe();
  ASSERT_TRUE(lauf.Laeuft()) << nutzer_.Ausgabe();
  EXPECT_GT(Foto("doppelklick-fertig"), 16);
  EXPECT_FALSE(fs::exists(nutzer_.Aufrufdatei())) << "nichts startet, bevor der Nutzer es will";
  ASSERT_TRUE(Taste("Return"));  // "Velmar Studio starten", the default button
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); })) << nutzer_.Ausgabe();
  EXPECT_EQ(lauf.Exitcode(), 0) << nutzer_.Ausgabe();
  const auto aufrufe = Produktquelle::Aufrufe(nutzer_.Aufrufdatei());
  ASSERT_EQ(aufrufe.size(), 1u);
  EXPECT_EQ(aufrufe[0][0], "1.0.0.0");
}

TEST_F(DoppelklickImFenster, EineFehlendeQuelleZeigtDieFehlerseite) {
  // The desktop's program for text files records what it is asked to open.
  const fs::path geoeffnet = nutzer_.Heim() / "geoeffnet";
  Schreibe(nutzer_.Anwendungen() / "zeige.desktop",
           "[Desktop Entry]\nType=Application\nName=Zeige\nMimeType=text/plain;\nExec=sh -c 'echo \"$1\" >> \"" +
               geoeffnet.string() + "\"' zeige %f\n");
  Schreibe(nutzer_.Mimeapps(), "[Default Applications]\ntext/plain=zeige.desktop\n"
                                                       "text/x-log=zeige.desktop\n");
  auto lauf = Doppelklick((nutzer_.Heim() / "gibt-es-nicht").string());
  EXPECT_GT(Foto("doppelklick-fehler"), 16);
  ASSERT_TRUE(WarteBis([&] { return fs::exists(nutzer_.Protokoll()) || !lauf.Laeuft(); }));
  ASSERT_TRUE(lauf.Laeuft()) << "die Fehlerseite wartet auf den Nutzer\n" << nutzer_.Ausgabe();
  // The log's path is a link: from the Close button back to it, and open it.
  ASSERT_TRUE(Taste("shift+Tab Return"));
  ASSERT_TRUE(WarteBis([&] { return fs::exists(geoeffnet); }, 10s)) << nutzer_.Ausgabe();
  EXPECT_EQ(Lies(geoeffnet), nutzer_.Protokoll().string() + "\n");
  ASSERT_TRUE(Taste("Tab Return"));  // Close
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); })) << nutzer_.Ausgabe();
  EXPECT_EQ(lauf.Exitcode(), 1);
  EXPECT_FALSE(fs::exists(nutzer_.Aufrufdatei()));
  EXPECT_FALSE(fs::exists(nutzer_.Ablage() / "fassungen"));
}

// The request to end the process (SIGTERM, as at log-out) while the last page
// waits for the user: the window closes and the process ends, starting nothing.
// (The exact answers of the pages to it: the window tests of Aufgabenfenster.)
TEST_F(DoppelklickImFenster, BeendenSchliesstDieLetzteSeite) {
  const fs::path quelle = nutzer_.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true);
  struct Fall {
    const char* name;
    std::string quelle;
    std::string zuletzt;  // the log's line just before the page comes
    std::string kopie;    // a download of its own: the run before may not have let go of its file yet
  };
  for (const Fall& fall :
       {Fall{"Fehlerseite", (nutzer_.Heim() / "gibt-es-nicht").string(), "Die Quelle ist nicht erreichbar: ",
             "velmar-studio (2)"},
        Fall{"Fertigseite", quelle.string(), "Velmar Studio 1.0.0.0 installiert in ", "velmar-studio (3)"}}) {
    SCOPED_TRACE(fall.name);
    auto lauf = Doppelklick(fall.quelle, fall.kopie);
    const auto geloggt = [&] {
      std::error_code fehler;
      return fs::exists(nutzer_.Protokoll(), fehler) &&
             Lies(nutzer_.Protokoll()).find(fall.zuletzt) != std::string::npos;
    };
    ASSERT_TRUE(WarteBis([&] { return geloggt() || !lauf.Laeuft(); })) << nutzer_.Ausgabe();
    ASSERT_TRUE(lauf.Laeuft()) << "die Seite wartet auf den Nutzer\n" << nutzer_.Ausgabe();
    ASSERT_TRUE(Sende(lauf.Nummer(), Signal::Beenden));
    ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }, 10s)) << "das Fenster schliesst\n" << nutzer_.Ausgabe();
    EXPECT_FALSE(fs::exists(nutzer_.Aufrufdatei()));
  }
}

TEST_F(DoppelklickImFenster, AbbrechenWaehrendDesLadensInstalliertNichts) {
  const fs::path quelle = nutzer_.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true, false, 8 << 20);
  Nginx server(quelle, "location /fassungen/ { limit_rate 512k; }");
  nutzer_.VertraueAuf(server.Zertifizierungsstelle());
  auto lauf = Doppelklick(server.Https("/"));
  // A good part of the package on its way: the page shows its percentage.
  ASSERT_TRUE(WarteBis([&] {
    std::error_code fehler;
    const auto groesse = fs::file_size(nutzer_.Ablage() / "laden-1.0.0.0.paket", fehler);
    return (!fehler && groesse >= (1u << 20)) || !lauf.Laeuft();
  })) << nutzer_.Ausgabe();
  ASSERT_TRUE(lauf.Laeuft()) << nutzer_.Ausgabe();
  EXPECT_GT(Foto("doppelklick-laden"), 16);
  ASSERT_TRUE(Taste("Return"));  // Cancel, the progress page's only button
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }, 10s)) << "der Download endet sofort\n" << nutzer_.Ausgabe();
  EXPECT_EQ(lauf.Exitcode(), 1);
  EXPECT_FALSE(fs::exists(nutzer_.Ablage() / "fassungen" / "1.0.0.0"));
  EXPECT_FALSE(fs::exists(nutzer_.Ablage() / "stand.json"));
  EXPECT_FALSE(fs::exists(nutzer_.Aufrufdatei()));
}

// The X server goes away while the package downloads (the session ends): the
// launcher says so on its error stream and in its log, ends as a cancelled install
// does, and leaves no temporary package behind.
TEST_F(DoppelklickImFenster, EineAnzeigeDieWegfaelltLaesstNichtsLiegen) {
  const std::string xvfb = "/usr/bin/Xvfb";
  if (!fs::exists(xvfb)) GTEST_SKIP() << "Xvfb fehlt";
  const fs::path quelle = nutzer_.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true, false, 8 << 20);
  Nginx server(quelle, "location /fassungen/ { limit_rate 512k; }");
  nutzer_.VertraueAuf(server.Zertifizierungsstelle());
  // An X server of the launcher's own, which the test ends.
  const std::string anzeige = ":" + std::to_string(200 + ::getpid() % 700);
  system::Startauftrag x;
  x.Programm = xvfb;
  x.Argumente = {anzeige, "-nolisten", "tcp", "-screen", "0", "800x600x24"};
  auto xserver = system::Unterprozess::Starte(x);
  const fs::path sockel = "/tmp/.X11-unix/X" + anzeige.substr(1);
  ASSERT_TRUE(WarteBis([&] { return fs::exists(sockel) || !xserver.Laeuft(); })) << "Xvfb kam nicht hoch";
  nutzer_.Setze("DISPLAY", anzeige);
  auto lauf = Doppelklick(server.Https("/"));
  ASSERT_TRUE(WarteBis([&] {
    if (fs::exists(nutzer_.Ablage()))
      for (const auto& eintrag : fs::directory_iterator(nutzer_.Ablage()))
        if (eintrag.path().filename().string().starts_with("laden-")) return true;
    return !lauf.Laeuft();
  })) << nutzer_.Ausgabe();
  ASSERT_TRUE(lauf.Laeuft()) << nutzer_.Ausgabe();

  xserver.Beende(true, 5s);
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }, 20s))
      << "the launcher outlived its display\n" << nutzer_.Ausgabe();
  EXPECT_EQ(lauf.Exitcode(), 1) << nutzer_.Ausgabe();
  const std::string meldung = "Die Verbindung zur Anzeige ist abgebrochen; das Fenster von Velmar Studio ist geschlossen.";
  EXPECT_NE(nutzer_.Ausgabe().find(meldung), std::string::npos) << nutzer_.Ausgabe();
  EXPECT_NE(Lies(nutzer_.Protokoll()).find(meldung), std::string::npos) << Lies(nutzer_.Protokoll());
  for (const auto& eintrag : fs::directory_iterator(nutzer_.Ablage()))
    EXPECT_FALSE(eintrag.path().filename().string().starts_with("laden-")) << eintrag.path();
  EXPECT_FALSE(fs::exists(nutzer_.Ablage() / "stand.json"));
}

}  // namespace
}  // namespace velmar::test
