// Set-up, install, start and remove through the built launcher, as a user runs
// them: a fresh home with its XDG folders, a source published by velmar-paket
// under the build's development root in a folder and served by nginx over HTTPS,
// launchers killed at random moments, and the double-click flow of a renamed copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Plattform/Dateien.h"
#include "Plattform/Unterprozess.h"
#include "Nutzer.h"
#include "Produktquelle.h"
#include "Starterhilfe.h"
#include "Studiodateien.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Datentraeger.h"
#include "Testhilfe/Klemmlaufwerk.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/Rohserver.h"
#include "Testhilfe/Signal.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every file and link below the folder (relative paths), folders left out.
std::vector<std::string> Dateien(const fs::path& ordner) {
  std::vector<std::string> namen;
  if (!fs::exists(ordner)) return namen;
  for (const auto& eintrag : fs::recursive_directory_iterator(ordner))
    if (!eintrag.is_directory()) namen.push_back(fs::relative(eintrag.path(), ordner).string());
  std::sort(namen.begin(), namen.end());
  return namen;
}

// The users here are a desktop session's: a runtime folder of their own.
const Nutzer::Art Sitzung{.Laufzeitordner = true};

// "env NAME=wert …" with the environment of the user's launchers, for a shell's command
// line: each entry one word as `wort` quotes it (the home's name holds a blank).
std::string Env(const Nutzer& nutzer, const std::function<std::string(const std::string&)>& wort) {
  std::string befehl = "env";
  for (const std::string& zeile : nutzer.Umgebungszeilen()) befehl += " " + wort(zeile);
  return befehl;
}

class InstallationProzess : public testing::Test {
 protected:
  void SetUp() override {
    if (!Produktquelle::Bereit()) GTEST_SKIP() << "Diese Fassung trägt die Wurzel eines Herstellers.";
  }

  // The launcher set up from a downloaded copy.
  static void Einrichten(const Nutzer& nutzer) {
    const fs::path kopie = nutzer.Herunterladen("velmar");
    ASSERT_EQ(nutzer.FuehreProgramm(kopie, {"--einrichten"}), 0) << nutzer.Ausgabe();
    ASSERT_TRUE(Lies(nutzer.Starter()) == Lies(GebauterStarter())) << "the set-up launcher is not the built one";
  }

  // Every file the install names, with its content.
  static void PruefeInstalliert(const Nutzer& nutzer, const std::string& fassung, const std::string& quelle) {
    const auto stand = aktualisierung::Stand::AusJson(Lies(nutzer.Ablage() / "stand.json"));
    EXPECT_EQ(stand->Aktiv, fassung);
    EXPECT_TRUE(fs::is_regular_file(nutzer.Ablage() / "fassungen" / fassung / "Velmar.Studio.App"));
    EXPECT_TRUE(fs::is_regular_file(nutzer.Ablage() / "fassungen" / fassung / "host" / "Velmar.Studio.Host"));
    EXPECT_EQ(Lies(nutzer.Ablage() / "quelle.txt"), quelle);
    EXPECT_EQ(Lies(nutzer.Basis() / "symbole" / "studio.png"), "png " + fassung);
    const std::string eintrag = StudioDesktopeintrag(nutzer.Starter(), nutzer.Basis() / "symbole" / "studio.png");
    EXPECT_EQ(Lies(nutzer.Anwendungen() / "velmar-studio.desktop"), eintrag);
    EXPECT_EQ(Lies(nutzer.Desktop() / "velmar-studio.desktop"), eintrag);
    EXPECT_EQ(Lies(nutzer.MimePaket()), StudioMimePaket);
    EXPECT_EQ(nutzer.Reste(), std::vector<std::string>{});
  }

  // What stays after removal: the launcher, its log, its scheme.
  static void PruefeEntfernt(const Nutzer& nutzer) {
    EXPECT_FALSE(fs::exists(nutzer.Ablage()));
    EXPECT_FALSE(fs::exists(nutzer.Anwendungen() / "velmar-studio.desktop"));
    EXPECT_FALSE(fs::exists(nutzer.Desktop() / "velmar-studio.desktop"));
    EXPECT_FALSE(fs::exists(nutzer.MimePaket()));
    EXPECT_FALSE(fs::exists(nutzer.Basis() / "symbole" / "studio.png"));
    EXPECT_TRUE(Lies(nutzer.Starter()) == Lies(GebauterStarter())) << "the set-up launcher is not the built one";
    EXPECT_TRUE(fs::exists(nutzer.Basis() / "protokoll" / "starter.log"));
    EXPECT_TRUE(fs::exists(nutzer.Anwendungen() / "velmar-starter.desktop"));
    EXPECT_NE(Lies(nutzer.Mimeapps()).find("x-scheme-handler/velmar=velmar-starter.desktop\n"), std::string::npos);
  }

  // A desktop tool on the user's folders alone, as the user's session would run it:
  // in a UTF-8 locale, whatever the test run was given (the home's name is not ASCII).
  static std::string Desktopwerkzeug(const Nutzer& nutzer, std::vector<std::string> befehl) {
    std::vector<std::string> aufruf = {"env", "-u", "XDG_CURRENT_DESKTOP", "-u", "DISPLAY", "LC_ALL=C.UTF-8",
                                       "HOME=" + nutzer.Heim().string(),
                                       "XDG_DATA_HOME=" + nutzer.Daten().string(),
                                       "XDG_DATA_DIRS=" + (nutzer.Heim() / "keine").string(),
                                       "XDG_CONFIG_HOME=" + nutzer.Konfiguration().string(),
                                       "XDG_CONFIG_DIRS=" + (nutzer.Heim() / "keine").string()};
    aufruf.insert(aufruf.end(), befehl.begin(), befehl.end());
    std::string ausgabe = Fuehre(aufruf).text;
    while (!ausgabe.empty() && ausgabe.back() == '\n') ausgabe.pop_back();
    return ausgabe;
  }

  // The registration works when the command ends: the desktop's own readers find
  // the file types, the product as a handler of its scheme, and the launcher's scheme.
  static void PruefeWirksam(const Nutzer& nutzer, bool installiert) {
    const fs::path ansicht = nutzer.Heim() / "Ansicht.vxaml";
    Schreibe(ansicht, "<Ansicht/>\n");
    const std::string typ = Desktopwerkzeug(nutzer, {"xdg-mime", "query", "filetype", ansicht.string()});
    const std::string gio = Desktopwerkzeug(nutzer, {"gio", "mime", "x-scheme-handler/velmar-studio"});
    const std::string vxaml = Desktopwerkzeug(nutzer, {"gio", "mime", "application/x-velmar-vxaml"});
    if (installiert) {
      EXPECT_EQ(typ, "application/x-velmar-vxaml");
      EXPECT_NE(gio.find("velmar-studio.desktop"), std::string::npos) << gio;
      EXPECT_NE(vxaml.find("velmar-studio.desktop"), std::string::npos) << vxaml;
    } else {
      EXPECT_NE(typ, "application/x-velmar-vxaml");
      EXPECT_EQ(gio.find("velmar-studio.desktop"), std::string::npos) << gio;
    }
    // (xdg-mime's "query default" splits the folders at blanks, so GIO answers here.)
    const std::string velmar = Desktopwerkzeug(nutzer, {"gio", "mime", "x-scheme-handler/velmar"});
    EXPECT_NE(velmar.find("x-scheme-handler/velmar”: velmar-starter.desktop"), std::string::npos) << velmar;
  }

  static void Durchlauf(Nutzer& nutzer, const std::string& quelle) {
    Einrichten(nutzer);
    ASSERT_EQ(nutzer.Velmar({"--installiere", "studio", "--quelle", quelle, "--desktop"}), 0) << nutzer.Ausgabe();
    PruefeInstalliert(nutzer, "1.0.0.0", quelle);
    PruefeWirksam(nutzer, true);
    EXPECT_EQ(nutzer.Meldungen(),
              (std::vector<std::string>{"Eingerichtet in " + nutzer.Basis().string() + ".",
                                        "studio: – → 1.0.0.0 (Probe).",
                                        "Velmar Studio 1.0.0.0 installiert in " + nutzer.Ablage().string() + "."}));

    nutzer.Ende(0);
    ASSERT_EQ(nutzer.Velmar({"--starte", "studio", "--", "a.sln"}), 0) << nutzer.Ausgabe();
    const auto aufrufe = Produktquelle::Aufrufe(nutzer.Aufrufdatei());
    ASSERT_EQ(aufrufe.size(), 1u);
    EXPECT_EQ(aufrufe[0][0], "1.0.0.0");
    EXPECT_EQ(aufrufe[0][2], "a.sln");

    const auto eintraege = nutzer.Meldungen().size();
    ASSERT_EQ(nutzer.Velmar({"--entferne", "studio"}), 0) << nutzer.Ausgabe();
    PruefeEntfernt(nutzer);
    PruefeWirksam(nutzer, false);
    EXPECT_EQ(nutzer.Meldungen().size(), eintraege + 1);
    EXPECT_EQ(nutzer.Meldungen().back(), "Velmar Studio entfernt.");
  }
};

TEST_F(InstallationProzess, AusEinemQuellordner) {
  Nutzer nutzer(Sitzung);
  const fs::path quelle = nutzer.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true);
  Durchlauf(nutzer, quelle.string());
}

TEST_F(InstallationProzess, UeberHttpsVonNginx) {
  Nutzer nutzer(Sitzung);
  const fs::path quelle = nutzer.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true);
  Nginx server(quelle);
  nutzer.VertraueAuf(server.Zertifizierungsstelle());
  Durchlauf(nutzer, server.Https("/"));
  EXPECT_GE(server.Anfragen("/ziel.json"), 1u);
}

// A launcher run from a download folder that was never set up sets itself up
// before it writes shortcuts naming the installed launcher: when it installs, and
// when it starts a product it has to install first.
TEST_F(InstallationProzess, InstallierenOhneEinrichtungRichtetZuerstEin) {
  for (const std::string befehl : {"--installiere", "--starte"}) {
    SCOPED_TRACE(befehl);
    Nutzer nutzer(Sitzung);
    const fs::path quelle = nutzer.Quelle();
    Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true);
    const fs::path kopie = nutzer.Herunterladen("velmar");
    if (befehl == "--starte") nutzer.Ende(0);
    ASSERT_EQ(nutzer.FuehreProgramm(kopie, {befehl, "studio", "--quelle", quelle.string()}), 0) << nutzer.Ausgabe();
    ASSERT_TRUE(fs::is_regular_file(nutzer.Starter())) << "not set up";
    EXPECT_TRUE(Lies(nutzer.Starter()) == Lies(GebauterStarter())) << "the set-up launcher is not the built one";
    EXPECT_EQ(nutzer.Meldungen(),
              (std::vector<std::string>{"studio: – → 1.0.0.0 (Probe).", "Eingerichtet in " + nutzer.Basis().string() + ".",
                                        "Velmar Studio 1.0.0.0 installiert in " + nutzer.Ablage().string() + "."}));
    // GIO loads the entry only when its program exists.
    const std::string info = Desktopwerkzeug(nutzer, {"gio", "mime", "x-scheme-handler/velmar-studio"});
    EXPECT_NE(info.find("velmar-studio.desktop"), std::string::npos) << info;
    PruefeWirksam(nutzer, true);
  }
}

// A data folder whose path holds a line feed cannot be named by any desktop entry:
// set-up and install refuse with the reason, exit code 1, and write no entry.
TEST_F(InstallationProzess, EinPfadMitZeilenumbruchWirdAbgelehnt) {
  Nutzer nutzer(Sitzung);
  const fs::path daten = nutzer.Heim() / "a\nb";
  const std::string meldung = "Der Starter liegt unter „" + (daten / "Velmar" / "velmar").string() +
                              "“, einem Pfad mit Steuerzeichen (etwa einem Zeilenumbruch); kein Desktop-Eintrag kann "
                              "ihn dort starten.";
  for (const std::vector<std::string>& befehl :
       {std::vector<std::string>{"--einrichten"}, std::vector<std::string>{"--installiere", "studio"}}) {
    const Lauf lauf = nutzer.FuehreGetrennt(GebauterStarter(), befehl, {{"XDG_DATA_HOME", daten.string()}});
    EXPECT_EQ(lauf.Exitcode, 1) << lauf.Fehlerausgabe;
    EXPECT_EQ(lauf.Fehlerausgabe, meldung + "\n");
    EXPECT_EQ(lauf.Ausgabe, "");
    EXPECT_FALSE(fs::exists(daten / "applications")) << befehl[0];
    EXPECT_FALSE(fs::exists(daten / "Velmar" / "velmar")) << befehl[0];
  }
}

TEST_F(InstallationProzess, ImTerminalMitFortschrittszeile) {
  Nutzer nutzer(Sitzung);
  const fs::path quelle = nutzer.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true, false, 4 << 20);
  Einrichten(nutzer);
  // script(1) gives the launcher a terminal as its error stream.
  // The home's name holds a blank: every path is one word of the shell's.
  const auto wort = [](const std::string& roh) {
    std::string text = "'";
    for (const char c : roh) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
  };
  const std::string befehl = Env(nutzer, wort) + " " + wort(nutzer.Starter().string()) +
                             " --installiere studio --desktop --quelle " + wort(quelle.string());
  const std::string terminal = FuehreOderWirf({"script", "-qefc", befehl, "/dev/null"});

  EXPECT_NE(terminal.find("Velmar Studio wird installiert. Ziel: " + nutzer.Ablage().string() +
                          " (Abbrechen mit Strg+C)\r\n"),
            std::string::npos)
      << terminal;
  // A progress line is drawn in place (which step depends on how fast the steps go by).
  EXPECT_TRUE(terminal.find("\rFragt nach der neuesten Fassung …") != std::string::npos ||
              terminal.find("\rLädt Fassung 1.0.0.0 …") != std::string::npos ||
              terminal.find("\rEntpackt Fassung 1.0.0.0 …") != std::string::npos ||
              terminal.find("\rLegt die Verknüpfungen an …") != std::string::npos)
      << terminal;
  // Messages take the row of the progress line, which is drawn again below them.
  EXPECT_NE(terminal.find("\rstudio: – → 1.0.0.0 (Probe).\r\n"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("Velmar Studio 1.0.0.0 ist installiert.\r\n"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("Verknüpfung: " + (nutzer.Desktop() / "velmar-studio.desktop").string()), std::string::npos)
      << terminal;
  EXPECT_EQ(terminal.find("<a "), std::string::npos) << terminal;
  PruefeInstalliert(nutzer, "1.0.0.0", quelle.string());
}

// Ctrl+C typed in the terminal while the package downloads: the terminal echoes
// "^C" behind the progress line, which stays; the message starts a row of its own.
TEST_F(InstallationProzess, StrgCImTerminalEndetDieZeileSauber) {
  Nutzer nutzer(Sitzung);
  const fs::path quelle = nutzer.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true, false, 8 << 20);
  Nginx server(quelle, "location /fassungen/ { limit_rate 512k; }");
  Einrichten(nutzer);
  // In the single quotes below; the home's name holds a blank, but no quote.
  const auto wort = [](const std::string& roh) { return "\"" + roh + "\""; };
  // script(1) runs the command through $SHELL, which is in the terminal's foreground
  // group too: "exec" hands its place to the launcher, or a shell that dies of the
  // interrupt (dash as /bin/sh) would end the run with 130 whatever the launcher does.
  nutzer.VertraueAuf(server.Zertifizierungsstelle());
  const std::string befehl = "exec " + Env(nutzer, wort) + " " + wort(nutzer.Starter().string()) +
                             " --installiere studio --quelle " + server.Https("/");
  // script(1) gives the launcher a terminal and types what it reads: the interrupt
  // key once the package is on its way.
  const fs::path paket = nutzer.Ablage() / "laden-1.0.0.0.paket";
  const auto lauf = Fuehre({"sh", "-c", "(while [ ! -s '" + paket.string() + "' ]; do sleep 0.01; done; printf '\\003') | "
                                        "script -qefc '" + befehl + "' /dev/null"});
  EXPECT_EQ(lauf.code, 1) << lauf.text;
  const std::size_t abbruch = lauf.text.find("^C");
  ASSERT_NE(abbruch, std::string::npos) << lauf.text;
  EXPECT_EQ(lauf.text.substr(abbruch), "^C\r\nInstallation abgebrochen.\r\n") << lauf.text;
  // What stands before it is the progress line as drawn last.
  EXPECT_NE(lauf.text.rfind("\r", abbruch), std::string::npos) << lauf.text;
  EXPECT_FALSE(fs::exists(nutzer.Ablage() / "fassungen" / "1.0.0.0"));
}

TEST_F(InstallationProzess, DoppelklickAufEineUmbenannteKopie) {
  Nutzer nutzer(Sitzung);
  const fs::path quelle = nutzer.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true);
  // The source the copy installs from was remembered before (the catalog's own is the maker's server).
  Schreibe(nutzer.Ablage() / "quelle.txt", quelle.string());
  const fs::path kopie = nutzer.Herunterladen("velmar-studio (2)");
  nutzer.Ende(0);

  ASSERT_EQ(nutzer.FuehreProgramm(kopie, {}), 0) << nutzer.Ausgabe();
  EXPECT_TRUE(Lies(nutzer.Starter()) == Lies(GebauterStarter())) << "the set-up launcher is not the built one";
  PruefeInstalliert(nutzer, "1.0.0.0", quelle.string());
  const auto aufrufe = Produktquelle::Aufrufe(nutzer.Aufrufdatei());
  ASSERT_EQ(aufrufe.size(), 1u);  // started at the end, without arguments of its own
  EXPECT_EQ(aufrufe[0][0], "1.0.0.0");
  EXPECT_EQ(aufrufe[0][2], "--starter");
  EXPECT_EQ(nutzer.Meldungen(),
            (std::vector<std::string>{"Eingerichtet in " + nutzer.Basis().string() + ".",
                                      "studio: – → 1.0.0.0 (Probe).",
                                      "Velmar Studio 1.0.0.0 installiert in " + nutzer.Ablage().string() + "."}));
  // The link installs what the product's remembered source offers, without a desktop shortcut.
  ASSERT_EQ(nutzer.Velmar({"--entferne", "studio"}), 0);
  Schreibe(nutzer.Ablage() / "quelle.txt", quelle.string());
  ASSERT_EQ(nutzer.Velmar({"velmar://installiere/studio"}), 0) << nutzer.Ausgabe();
  EXPECT_TRUE(fs::exists(nutzer.Anwendungen() / "velmar-studio.desktop"));
  EXPECT_FALSE(fs::exists(nutzer.Desktop() / "velmar-studio.desktop"));
}

TEST_F(InstallationProzess, SigkillMittendrinHoltDerNaechsteLaufNach) {
  Nutzer nutzer(Sitzung);
  const fs::path quelle = nutzer.Quelle();
  // Large enough that a kill lands in the download or the intake as often as elsewhere.
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true, false, 8 << 20);
  Einrichten(nutzer);
  std::mt19937 zufall(20261221);
  std::uniform_int_distribution<int> moment(0, 250);
  const std::vector<std::string> installiere{"--installiere", "studio", "--quelle", quelle.string(), "--desktop"};
  for (int runde = 0; runde < 8; ++runde) {
    auto lauf = nutzer.StarteProgramm(nutzer.Starter(), installiere);
    // Moments drawn at random on purpose: the kill may land anywhere.
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(zufall)));
    test::Sende(lauf.Nummer(), test::Signal::Toeten);
    ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }));
    ASSERT_EQ(nutzer.Velmar(installiere), 0) << runde << nutzer.Ausgabe();
    PruefeInstalliert(nutzer, "1.0.0.0", quelle.string());

    auto weg = nutzer.StarteProgramm(nutzer.Starter(), {"--entferne", "studio"});
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(zufall) / 10));
    test::Sende(weg.Nummer(), test::Signal::Toeten);
    ASSERT_TRUE(WarteBis([&] { return !weg.Laeuft(); }));
    ASSERT_EQ(nutzer.Velmar({"--entferne", "studio"}), 0) << runde << nutzer.Ausgabe();
    PruefeEntfernt(nutzer);
  }
}

TEST_F(InstallationProzess, StrgCBrichtDieInstallationAb) {
  Nutzer nutzer(Sitzung);
  const fs::path quelle = nutzer.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true, false, 8 << 20);
  Einrichten(nutzer);
  Nginx server(quelle, "location /fassungen/ { limit_rate 512k; }");
  nutzer.VertraueAuf(server.Zertifizierungsstelle());
  auto lauf = nutzer.StarteProgramm(nutzer.Starter(), {"--installiere", "studio", "--quelle", server.Https("/")});
  ASSERT_TRUE(WarteBis([&] {
    for (const std::string& name : Dateien(nutzer.Ablage()))
      if (name.starts_with("laden-")) return true;
    return false;
  }));
  test::Sende(lauf.Nummer(), test::Signal::Unterbrechen);
  // The download stops at once, not when the package has trickled in.
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }, 10s));
  EXPECT_EQ(lauf.Exitcode(), 1);
  EXPECT_EQ(nutzer.Meldungen().back(), "Installation abgebrochen.");
  EXPECT_FALSE(fs::exists(nutzer.Ablage() / "stand.json"));
  EXPECT_EQ(nutzer.Reste(), std::vector<std::string>{});
}

TEST_F(InstallationProzess, EineQuelleDieWegbrichtLaesstNichtsHalbes) {
  Nutzer nutzer(Sitzung);
  const fs::path quelle = nutzer.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true, false, 8 << 20);
  Einrichten(nutzer);
  {
    // The package trickles out; the server goes away in the middle of it.
    auto server = std::make_unique<Nginx>(quelle, "location /fassungen/ { limit_rate 512k; }");
    nutzer.VertraueAuf(server->Zertifizierungsstelle());
    auto lauf = nutzer.StarteProgramm(nutzer.Starter(), {"--installiere", "studio", "--quelle", server->Https("/")});
    ASSERT_TRUE(WarteBis([&] {
      // A temporary file beside the package may go between the listing and the look.
      for (const std::string& name : Dateien(nutzer.Ablage()))
        if (name.starts_with("laden-") && dateien::Dateigroesse(nutzer.Ablage() / name).value_or(0) > 0) return true;
      return false;
    }));
    server.reset();
    ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }));
    EXPECT_EQ(lauf.Exitcode(), 1);
  }
  EXPECT_EQ(nutzer.Meldungen().back(), "Fassung 1.0.0.0 liess sich nicht laden.");
  EXPECT_FALSE(fs::exists(nutzer.Ablage() / "stand.json"));
  // Nothing half but the package's bytes so far, with the validator they came with,
  // for the next run to continue from.
  std::vector<std::string> reste = nutzer.Reste();
  std::sort(reste.begin(), reste.end());
  EXPECT_EQ(reste, (std::vector<std::string>{"laden-1.0.0.0.merkmal", "laden-1.0.0.0.paket"}));
  EXPECT_FALSE(fs::exists(nutzer.Anwendungen() / "velmar-studio.desktop"));

  // The source is back (elsewhere, so its bytes are another's): the next run
  // completes the installation and leaves nothing behind.
  Nginx wieder(quelle);
  nutzer.VertraueAuf(wieder.Zertifizierungsstelle());
  ASSERT_EQ(nutzer.Velmar({"--installiere", "studio", "--quelle", wieder.Https("/"), "--desktop"}), 0)
      << nutzer.Ausgabe();
  PruefeInstalliert(nutzer, "1.0.0.0", wieder.Https("/"));
  EXPECT_EQ(nutzer.Reste(), std::vector<std::string>{});
}

// A connection that breaks at half the package: the same command asks for the
// rest, and the server sends the package little more than once.
TEST_F(InstallationProzess, EinAbgerissenerDownloadWirdFortgesetzt) {
  Nutzer nutzer(Sitzung);
  const fs::path quelle = nutzer.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true, false, 8 << 20);
  Einrichten(nutzer);
  const Nginx server(quelle);
  std::string paket;
  for (const auto& eintrag : fs::directory_iterator(quelle / "fassungen/1.0.0.0"))
    if (eintrag.path().extension() != ".json") paket = "/fassungen/1.0.0.0/" + eintrag.path().filename().string();
  ASSERT_FALSE(paket.empty());
  const std::uint64_t groesse = fs::file_size(quelle / paket.substr(1));
  // The first connection (which carries the small files, then the package) breaks
  // halfway; the relay counts what reached the launcher.
  bool erste = true;
  std::uint64_t gesendet = 0;
  auto relais = std::make_unique<Rohserver>([&](Rohverbindung& v) {
    v.Leite(server.HttpPort(), "", std::exchange(erste, false) ? groesse / 2 : UINT64_MAX, &gesendet);
  });
  ASSERT_EQ(nutzer.Velmar({"--installiere", "studio", "--quelle", relais->Adresse("/"), "--desktop"}), 0)
      << nutzer.Ausgabe();
  PruefeInstalliert(nutzer, "1.0.0.0", relais->Adresse("/"));
  EXPECT_EQ(nutzer.Reste(), std::vector<std::string>{});
  EXPECT_EQ(server.WarteAufAnfragen(2, paket), 2u);
  relais.reset();  // its last connection counted
  EXPECT_LE(gesendet, groesse + groesse / 8);
}


// ---- The launcher never bricks itself: set-up on a full disk, killed, and many at once ----

// Names of temporaries and moved-aside copies a set-up or install may leave in the folder.
std::vector<std::string> Zwischenstaende(const fs::path& ordner) {
  std::vector<std::string> reste;
  for (const std::string& name : Dateien(ordner))
    if (name.find(".neu") != std::string::npos || name.find(".alt-") != std::string::npos ||
        name.find("laden-") != std::string::npos)
      reste.push_back(name);
  return reste;
}

// A launcher that differs from the built one in its bytes and runs all the same.
fs::path AndererStarter(const Nutzer& nutzer) {
  const fs::path anderer = nutzer.Herunterladen("velmar");
  std::ofstream(anderer, std::ios::binary | std::ios::app) << std::string(4096, 'x');
  return anderer;
}

// The installed launcher is one of the two, whole, and answers.
void PruefeStarterGanz(const Nutzer& nutzer, const std::vector<fs::path>& erlaubt, const std::string& wann) {
  const std::string jetzt = Lies(nutzer.Starter());
  EXPECT_TRUE(std::any_of(erlaubt.begin(), erlaubt.end(), [&](const fs::path& p) { return Lies(p) == jetzt; }))
      << wann << ": the installed launcher is a part of one (" << jetzt.size() << " bytes)";
  EXPECT_EQ(nutzer.Velmar({}), 2) << wann << ": the installed launcher does not run\n" << nutzer.Ausgabe();
}

TEST_F(InstallationProzess, EinrichtenAufVollemDatentraegerLaesstDenAltenStarter) {
  Nutzer nutzer(Sitzung);
  // A disk the old launcher fits on, the new one no more (tmpfs where this may mount,
  // else a file-size limit of the new launcher's process).
  const auto platte = KleinerDatentraeger::Neu(nutzer.Daten(), fs::file_size(GebauterStarter()) + (16 << 20));
  Einrichten(nutzer);
  const fs::path neu = AndererStarter(nutzer);
  std::vector<std::string> aufruf = {neu.string(), "--einrichten"};
  if (platte)
    platte->LassFrei(4 << 20);
  else
    aufruf = MitDateigrenze(4 << 20, neu, {"--einrichten"});
  const std::string programm = aufruf.front();
  aufruf.erase(aufruf.begin());

  EXPECT_NE(nutzer.FuehreProgramm(programm, aufruf), 0) << nutzer.Ausgabe();
  const std::string ursache = platte ? "Kein Platz mehr auf dem Datenträger" : "Die Datei ist zu groß";
  EXPECT_NE(nutzer.Ausgabe().find(ursache), std::string::npos) << nutzer.Ausgabe();
  const auto meldungen = nutzer.Meldungen();
  EXPECT_TRUE(std::any_of(meldungen.begin(), meldungen.end(),
                          [&](const std::string& m) { return m.find(ursache) != std::string::npos; }))
      << "the cause is not in the log";
  PruefeStarterGanz(nutzer, {GebauterStarter()}, "full disk");
  EXPECT_EQ(Zwischenstaende(nutzer.Basis()), std::vector<std::string>{});
}

TEST_F(InstallationProzess, GetoetetesEinrichtenLaesstEinenGanzenStarter) {
  Nutzer nutzer(Sitzung);
  Einrichten(nutzer);
  const fs::path neu = AndererStarter(nutzer);
  const fs::path alt = nutzer.Heim() / "alt" / "velmar";
  fs::create_directories(alt.parent_path());
  fs::copy_file(GebauterStarter(), alt);
  std::mt19937 zufall(20270104);
  std::uniform_int_distribution<int> moment(0, 40);
  for (int runde = 0; runde < 8; ++runde) {
    const fs::path& von = runde % 2 == 0 ? neu : alt;
    auto lauf = nutzer.StarteProgramm(von, {"--einrichten"});
    // Half of the kills land while the copy is written, the others anywhere.
    if (runde % 4 < 2)
      WarteBis([&] { return !Zwischenstaende(nutzer.Basis()).empty() || !lauf.Laeuft(); }, 10s);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(moment(zufall)));
    test::Sende(lauf.Nummer(), test::Signal::Toeten);
    ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }));
    PruefeStarterGanz(nutzer, {neu, alt}, "killed in round " + std::to_string(runde));
    // The next set-up completes and takes what the killed one left.
    ASSERT_EQ(nutzer.FuehreProgramm(von, {"--einrichten"}), 0) << nutzer.Ausgabe();
    EXPECT_EQ(Lies(nutzer.Starter()), Lies(von)) << runde;
    EXPECT_EQ(Zwischenstaende(nutzer.Basis()), std::vector<std::string>{}) << runde;
    EXPECT_EQ(Zwischenstaende(nutzer.Anwendungen()), std::vector<std::string>{}) << runde;
  }
}

TEST_F(InstallationProzess, EinrichtungenZugleichGelingenAlle) {
  Nutzer nutzer(Sitzung);
  const fs::path kopie = AndererStarter(nutzer);
  const auto zugleich = [&](int anzahl, const std::string& wann) {
    std::vector<system::Unterprozess> laeufe;
    for (int i = 0; i < anzahl; ++i) laeufe.push_back(nutzer.StarteProgramm(kopie, {"--einrichten"}));
    for (auto& lauf : laeufe) {
      ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }));
      EXPECT_EQ(lauf.Exitcode(), 0) << wann << "\n" << nutzer.Ausgabe();
    }
  };
  // A double double-click, twenty times; then twelve at once.
  for (int runde = 0; runde < 20; ++runde) zugleich(2, "round " + std::to_string(runde));
  zugleich(12, "twelve");
  EXPECT_TRUE(Lies(nutzer.Starter()) == Lies(kopie));
  EXPECT_EQ(Zwischenstaende(nutzer.Basis()), std::vector<std::string>{});
  EXPECT_EQ(Zwischenstaende(nutzer.Anwendungen()), std::vector<std::string>{});
  EXPECT_EQ(Zwischenstaende(nutzer.Konfiguration()), std::vector<std::string>{});
  const std::string mimeapps = Lies(nutzer.Mimeapps());
  EXPECT_EQ(mimeapps, "[Default Applications]\nx-scheme-handler/velmar=velmar-starter.desktop\n");
}

TEST_F(InstallationProzess, InstallationenUndStartsZugleich) {
  Nutzer nutzer(Sitzung);
  const fs::path quelle = nutzer.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true);
  Einrichten(nutzer);
  nutzer.Ende(0);
  const std::vector<std::string> installiere{"--installiere", "studio", "--quelle", quelle.string(), "--desktop"};
  const auto zugleich = [&](int installationen, int starts) {
    std::vector<system::Unterprozess> laeufe;
    for (int i = 0; i < installationen + starts; ++i)
      laeufe.push_back(nutzer.StarteProgramm(nutzer.Starter(), i < installationen
                                                            ? installiere
                                                            : std::vector<std::string>{"--starte", "studio"}));
    for (std::size_t i = 0; i < laeufe.size(); ++i) {
      // Each product run takes one end order; a start that comes to supervise after
      // an earlier one has ended runs the product again and must find an order too.
      // Eight launchers queue at one intake lock, and a start waits for its preload:
      // on a loaded machine that takes its time.
      ASSERT_TRUE(WarteBis(
          [&] {
            if (!fs::exists(nutzer.Endedatei())) nutzer.Ende(0);
            return !laeufe[i].Laeuft();
          },
          180s))
          << installationen << "+" << starts << ": " << i << " still runs\n" << nutzer.Ausgabe();
      EXPECT_EQ(laeufe[i].Exitcode(), 0) << installationen << "+" << starts << ": " << i << "\n" << nutzer.Ausgabe();
    }
  };
  // Eight installs that remember the source, then four installs and four starts.
  zugleich(8, 0);
  PruefeInstalliert(nutzer, "1.0.0.0", quelle.string());
  ASSERT_EQ(nutzer.Velmar({"--entferne", "studio"}), 0) << nutzer.Ausgabe();
  // The starts find the source the installs name (and rewrite meanwhile).
  Schreibe(nutzer.Ablage() / "quelle.txt", quelle.string());
  zugleich(4, 4);
  PruefeInstalliert(nutzer, "1.0.0.0", quelle.string());
  EXPECT_FALSE(Produktquelle::Aufrufe(nutzer.Aufrufdatei()).empty()) << "no start ran the product";
  EXPECT_EQ(Zwischenstaende(nutzer.Anwendungen()), std::vector<std::string>{});
  EXPECT_EQ(Zwischenstaende(nutzer.MimePaket().parent_path()), std::vector<std::string>{});
  EXPECT_EQ(Zwischenstaende(nutzer.Basis() / "symbole"), std::vector<std::string>{});
}

// A removal while an install downloads waits for the install, then removes it all;
// the install neither fails nor ends abnormally.
TEST_F(InstallationProzess, EntfernenWaehrendDesHerunterladensWartet) {
  Nutzer nutzer(Sitzung);
  const fs::path quelle = nutzer.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true, false, 1 << 20);
  Einrichten(nutzer);
  // The download lasts about four seconds: long enough for the removal's process to
  // start and meet the install's lock on a busy machine.
  Nginx server(quelle, "location /fassungen/ { limit_rate 256k; }");
  nutzer.VertraueAuf(server.Zertifizierungsstelle());
  auto installation =
      nutzer.StarteProgramm(nutzer.Starter(), {"--installiere", "studio", "--quelle", server.Https("/")});
  ASSERT_TRUE(WarteBis([&] {
    for (const std::string& name : Dateien(nutzer.Ablage()))
      if (name.starts_with("laden-") && fs::file_size(nutzer.Ablage() / name) > 0) return true;
    return false;
  }));
  auto entfernung = nutzer.StarteProgramm(nutzer.Starter(), {"--entferne", "studio"});
  ASSERT_TRUE(WarteBis([&] { return !installation.Laeuft() && !entfernung.Laeuft(); }));
  EXPECT_EQ(installation.Exitcode(), 0) << nutzer.Ausgabe();
  EXPECT_EQ(entfernung.Exitcode(), 0) << nutzer.Ausgabe();
  const auto meldungen = nutzer.Meldungen();
  const auto installiert = std::find(meldungen.begin(), meldungen.end(),
                                     "Velmar Studio 1.0.0.0 installiert in " + nutzer.Ablage().string() + ".");
  const auto entfernt = std::find(meldungen.begin(), meldungen.end(), "Velmar Studio entfernt.");
  EXPECT_TRUE(installiert < entfernt && entfernt != meldungen.end()) << nutzer.Ausgabe();
  EXPECT_NE(std::find(meldungen.begin(), meldungen.end(),
                      "Velmar Studio wird gerade installiert; die Entfernung wartet darauf."),
            meldungen.end());
  PruefeEntfernt(nutzer);
}

// A package that does not fit on the disk any more: the message names the cause,
// on the error stream and in the log, and nothing of the download is left.
TEST_F(InstallationProzess, VollerDatentraegerBeimLadenNenntDieUrsache) {
  Nutzer nutzer(Sitzung);
  const fs::path quelle = nutzer.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true, false, 4 << 20);
  const auto platte = KleinerDatentraeger::Neu(nutzer.Daten(), fs::file_size(GebauterStarter()) + (16 << 20));
  Einrichten(nutzer);
  Nginx server(quelle);
  nutzer.VertraueAuf(server.Zertifizierungsstelle());
  std::vector<std::string> aufruf = {"--installiere", "studio", "--quelle", server.Https("/")};
  fs::path programm = nutzer.Starter();
  if (platte) {
    platte->LassFrei(1 << 20);
  } else {
    aufruf = MitDateigrenze(1 << 20, programm, aufruf);
    programm = aufruf.front();
    aufruf.erase(aufruf.begin());
  }
  EXPECT_EQ(nutzer.FuehreProgramm(programm, aufruf), 1) << nutzer.Ausgabe();
  const std::string ursache = platte ? "Kein Platz mehr auf dem Datenträger" : "Die Datei ist zu groß";
  const std::string letzte = nutzer.Meldungen().back();
  EXPECT_TRUE(letzte.starts_with("Fassung 1.0.0.0 liess sich nicht laden: ")) << letzte;
  EXPECT_NE(letzte.find(ursache), std::string::npos) << letzte;
  EXPECT_NE(nutzer.Ausgabe().find(letzte), std::string::npos) << nutzer.Ausgabe();
  EXPECT_EQ(Zwischenstaende(nutzer.Ablage()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(nutzer.Ablage() / "stand.json"));
}

// A folder source on a share that stops answering in the middle of the package (a
// FUSE file system of the test's own): the install ends after the stall time with
// the message and exit code 1, or at once with Ctrl+C, and leaves nothing behind.
TEST_F(InstallationProzess, EineHaengendeOrdnerquelleEndetDieInstallation) {
  Nutzer nutzer(Sitzung);
  const fs::path quelle = nutzer.Quelle();
  Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true, false, 300'000);
  const fs::path paket = Produktquelle::Veroeffentlicht(quelle, "1.0.0.0");
  Einrichten(nutzer);
  for (const bool abbrechen : {false, true}) {
    SCOPED_TRACE(abbrechen ? "Strg+C" : "Stillstand");
    // With Ctrl+C the launcher waits its minute, unless the cancellation ends the wait.
    const Nutzer::Variablen stillstand =
        abbrechen ? Nutzer::Variablen{} : Nutzer::Variablen{{"VELMAR_STILLSTAND_MS", "300"}};
    auto laufwerk = Klemmlaufwerk::Neu(nutzer.Heim() / "netz");
    if (!laufwerk) GTEST_SKIP() << "kein FUSE hier (root und /dev/fuse nötig)";
    laufwerk->Verlege(paket, 100'000);
    auto lauf = nutzer.Starte({"--installiere", "studio", "--quelle", quelle.string()}, stillstand);
    if (abbrechen) {
      ASSERT_TRUE(laufwerk->WarteAufGehaltenes());
      test::Sende(lauf.Nummer(), test::Signal::Unterbrechen);
    }
    const std::string meldung = abbrechen ? "Installation abgebrochen." : "Die Quelle antwortet nicht mehr.";
    ASSERT_TRUE(WarteBis([&] { return !nutzer.Meldungen().empty() && nutzer.Meldungen().back() == meldung; }, 20s))
        << nutzer.Ausgabe();
    // The kernel lets a process end only once a read that its FUSE server holds is
    // answered (NFS and SMB end such a read with the process): the share answers now.
    laufwerk->Loese();
    ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }));
    EXPECT_EQ(lauf.Exitcode(), 1);
    EXPECT_FALSE(fs::exists(nutzer.Ablage() / "stand.json"));
    EXPECT_FALSE(fs::exists(nutzer.Ablage() / "fassungen" / "1.0.0.0"));
    EXPECT_EQ(nutzer.Reste(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(nutzer.Anwendungen() / "velmar-studio.desktop"));
    // The launcher's reads are gone with it; the share is put back as it was.
    laufwerk.reset();
    fs::remove(paket);
    Produktquelle::Veroeffentliche(quelle, "1.0.0.0", true, false, 300'000);
  }
}

}  // namespace
}  // namespace velmar::test
