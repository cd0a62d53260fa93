// The built launcher as the Windows user of the Wine prefix: set up from a copy
// elsewhere, install with a desktop shortcut from a folder source and from the same
// source served by nginx over HTTPS, a supervised start, and removal; and the double-click on a renamed download. Every file and
// registry entry is read back through the system's own registry tool and through
// the registry code of the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "Plattform/Pfadtext.h"
#include "Bauwerte.h"
#include "Plattform/Registrierung.h"
#include "Plattform/System.h"
#include "Plattform/Text.h"
#include "Regabfrage.h"
#include "Starter/Katalog.h"
#include "Startnutzer.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/Registrierungsbaum.h"

namespace velmar::test {
namespace {

const std::string Klassen = "Software\\Classes\\";
const std::string Deinstallation = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A key's content as the registry tool and as the registry code read it: the two must agree.
std::string Registriert(const std::string& pfad) {
  const std::string inhalt = Registrierungsinhalt(pfad);
  EXPECT_EQ(RegAbfrage(pfad), inhalt) << pfad;
  return inhalt;
}

std::string Zitiert(const fs::path& pfad) { return "\"" + dateien::Utf8(pfad) + "\""; }

// The text's bytes in UTF-16 little-endian, as a shell link holds its strings.
std::string Utf16(const std::string& text) {
  std::string bytes;
  for (const char16_t einheit : text::ZuUtf16(text)) {
    bytes += static_cast<char>(einheit & 0xFF);
    bytes += static_cast<char>(einheit >> 8);
  }
  return bytes;
}

class Windowsnutzer : public Start {
 protected:
  fs::path Desktop() const { return *system::Bekannt(system::BekannterOrdner::Desktop); }
  fs::path Startmenue() const { return *system::Bekannt(system::BekannterOrdner::Startmenueprogramme); }
  fs::path Starter() const { return nutzer_.Starter(); }
  fs::path Symbol() const { return nutzer_.Basis() / "symbole" / "studio.ico"; }
  std::vector<fs::path> Verknuepfungen() const {
    return {Startmenue() / "Velmar" / "Velmar Studio.lnk", Desktop() / "Velmar Studio.lnk"};
  }

  // The launcher's own scheme: its program with the link.
  std::string VelmarSchema() const {
    return "[]\n  @: Text = \"URL:Velmar\"\n  URL Protocol: Text = \"\"\n[DefaultIcon]\n  @: Text = \"" +
           Zitiert(Starter()) + ",0\"\n[shell]\n[shell\\open]\n[shell\\open\\command]\n  @: Text = \"" +
           Zitiert(Starter()) + " \"%1\"\"\n";
  }
  std::string Befehl() const { return Zitiert(Starter()) + " --starte studio -- \"%1\""; }
  std::string Symboltext() const { return Zitiert(Symbol()) + ",0"; }
  // A key with a description, icon and open command, as a ProgID and a scheme have them.
  std::string Oeffnet(const std::string& anfang) const {
    return "[]\n" + anfang + "[DefaultIcon]\n  @: Text = \"" + Symboltext() +
           "\"\n[shell]\n[shell\\open]\n[shell\\open\\command]\n  @: Text = \"" + Befehl() + "\"\n";
  }
  static bool MaschineKennt(const std::string& endung) {
    const auto schluessel = registrierung::Schluessel::MaschineFallsDa(Klassen + "." + endung);
    return schluessel && !schluessel->Text("").value_or("").empty();
  }

  void PruefeInstalliert() const {
    EXPECT_EQ(nutzer_.Zustand()->Aktiv, "1.0.0.0");
    EXPECT_TRUE(fs::is_regular_file(nutzer_.Ablage() / "fassungen" / "1.0.0.0" / "Velmar.Studio.App.exe"));
    EXPECT_TRUE(fs::is_regular_file(nutzer_.Ablage() / "fassungen" / "1.0.0.0" / "host" / "Velmar.Studio.Host.exe"));
    EXPECT_EQ(Lies(Symbol()), "ico 1.0.0.0");
    // Each shortcut names the launcher, its arguments and the icon as the shell reads them (UTF-16).
    for (const auto& verknuepfung : Verknuepfungen()) {
      const std::string inhalt = Lies(verknuepfung);
      for (const std::string& teil : {dateien::Utf8(Starter()), std::string("--starte studio"), dateien::Utf8(Symbol())})
        EXPECT_NE(inhalt.find(Utf16(teil)), std::string::npos) << verknuepfung << ": " << teil;
    }

    EXPECT_EQ(Registriert(Klassen + "velmar"), VelmarSchema());
    EXPECT_EQ(Registriert(Klassen + "velmar-studio"),
              Oeffnet("  @: Text = \"URL:Velmar Studio\"\n  URL Protocol: Text = \"\"\n"));
    for (const auto& typ : *starter::Katalog::Finde("studio")->Dateitypen) {
      const std::string progid = "Velmar.Studio." + typ.Endung;
      EXPECT_EQ(Registriert(Klassen + progid), Oeffnet("  @: Text = \"" + typ.Beschreibung + "\"\n"));
      // Another program's default stays; otherwise the product's becomes it, unless the machine has one.
      std::string vorgabe = typ.Endung == "csproj" ? "Anderes.Projekt" : progid;
      const std::string standard = typ.Endung == "csproj" || !MaschineKennt(typ.Endung)
                                       ? "  @: Text = \"" + vorgabe + "\"\n"
                                       : std::string();
      EXPECT_EQ(Registriert(Klassen + "." + typ.Endung),
                "[]\n" + standard + "[OpenWithProgids]\n  " + progid + ": Leer\n");
    }
    EXPECT_EQ(Registriert(Deinstallation + "Velmar.studio"),
              "[]\n  DisplayIcon: Text = \"" + dateien::Utf8(Symbol()) +
                  "\"\n  DisplayName: Text = \"Velmar Studio\"\n  DisplayVersion: Text = \"1.0.0.0\"\n"
                  "  InstallLocation: Text = \"" + dateien::Utf8(nutzer_.Ablage()) +
                  "\"\n  NoModify: Zahl = 1\n  NoRepair: Zahl = 1\n  Publisher: Text = \"" +
                  bauwerte::Herausgeber + "\"\n  UninstallString: Text = \"" + Zitiert(Starter()) +
                  " --entferne studio\"\n");
  }

  // Gone: the product, its shortcuts and registrations. Stays: the launcher, its log,
  // its scheme, another program's default, and every other product.
  void PruefeEntfernt() const {
    EXPECT_FALSE(fs::exists(nutzer_.Ablage()));
    EXPECT_FALSE(fs::exists(Symbol()));
    for (const auto& verknuepfung : Verknuepfungen()) EXPECT_FALSE(fs::exists(verknuepfung)) << verknuepfung;
    EXPECT_EQ(Registriert(Klassen + "velmar-studio"), "(fehlt)");
    EXPECT_EQ(Registriert(Deinstallation + "Velmar.studio"), "(fehlt)");
    for (const auto& typ : *starter::Katalog::Finde("studio")->Dateitypen) {
      EXPECT_EQ(Registriert(Klassen + "Velmar.Studio." + typ.Endung), "(fehlt)");
      EXPECT_EQ(Registriert(Klassen + "." + typ.Endung),
                typ.Endung == "csproj" ? "[]\n  @: Text = \"Anderes.Projekt\"\n[OpenWithProgids]\n"
                                       : "[]\n[OpenWithProgids]\n");
    }

    EXPECT_TRUE(Lies(Starter()) == Lies(GebauterStarter())) << "the set-up launcher is not the built one";
    EXPECT_TRUE(fs::exists(nutzer_.Protokoll()));
    EXPECT_EQ(Registriert(Klassen + "velmar"), VelmarSchema());
    EXPECT_EQ(Lies(nutzer_.Basis() / "produkte" / "anderes" / "quelle.txt"), "anderswo");
    EXPECT_TRUE(fs::exists(nutzer_.Basis() / "symbole" / "anderes.ico"));
    EXPECT_TRUE(fs::exists(nutzer_.Basis() / "symbole" / "studio-x.ico"));
    EXPECT_EQ(Registriert(Deinstallation + "Velmar.anderes"), "[]\n  DisplayName: Text = \"Anderes\"\n");
  }

  // What another product and another program have in place before the launcher comes.
  void LegeFremdesAn() const {
    Schreibe(nutzer_.Basis() / "produkte" / "anderes" / "quelle.txt", "anderswo");
    Schreibe(nutzer_.Basis() / "symbole" / "anderes.ico", "ico");
    Schreibe(nutzer_.Basis() / "symbole" / "studio-x.ico", "ico");
    registrierung::Schluessel::Benutzer(Deinstallation + "Velmar.anderes").SetzeText("DisplayName", "Anderes");
    registrierung::Schluessel::Benutzer(Klassen + ".csproj").SetzeText("", "Anderes.Projekt");
  }
  void RaeumeFremdes() const {
    registrierung::Schluessel::LoescheBenutzerBaum(Deinstallation + "Velmar.anderes");
  }
  void TearDown() override { RaeumeFremdes(); }

  Nutzer nutzer_;
};

// The same life from a folder source and from the same source over HTTPS, whose
// test CA the launcher is given as every OpenSSL program is.
class WindowsnutzerQuelle : public Windowsnutzer, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowsnutzerQuelle, EinrichtenInstallierenStartenEntfernen) {
  const bool https = GetParam();
  if (https)
    if (const auto fehlt = WirtsprogrammeFehlen()) GTEST_SKIP() << *fehlt;
  Produktquelle::Veroeffentliche(nutzer_.Quelle(), "1.0.0.0", true);
  LegeFremdesAn();
  std::unique_ptr<Nginx> server;
  std::vector<std::pair<std::string, std::string>> dazu;
  std::string quelle = dateien::Utf8(nutzer_.Quelle());
  if (https) {
    server = std::make_unique<Nginx>(nutzer_.Quelle());
    quelle = server->Https("/");
    dazu = {{"SSL_CERT_FILE", dateien::Utf8(server->Zertifizierungsstelle())}};
  }

  // Set up from a download elsewhere.
  const fs::path kopie = nutzer_.Herunterladen("velmar.exe");
  ASSERT_EQ(nutzer_.FuehreProgramm(kopie, {"--einrichten"}, dazu), 0);
  EXPECT_TRUE(Lies(Starter()) == Lies(GebauterStarter())) << "the set-up launcher is not the built one";
  EXPECT_EQ(Registriert(Klassen + "velmar"), VelmarSchema());

  ASSERT_EQ(nutzer_.FuehreProgramm(Starter(), {"--installiere", "studio", "--quelle", quelle, "--desktop"}, dazu), 0)
      << nutzer_.Ausgabe();
  PruefeInstalliert();
  EXPECT_EQ(Lies(nutzer_.Ablage() / "quelle.txt"), quelle);

  // The installed launcher under its name in other letters is the same file: set up
  // again, nothing is copied (a copy onto the running program would move it aside).
  const auto inBasis = [&] {
    std::vector<std::string> namen;
    for (const auto& eintrag : fs::directory_iterator(nutzer_.Basis())) namen.push_back(dateien::Utf8(eintrag.path().filename()));
    std::sort(namen.begin(), namen.end());
    return namen;
  };
  const auto vorher = inBasis();
  ASSERT_EQ(nutzer_.FuehreProgramm(nutzer_.Basis() / "VELMAR.EXE", {"--einrichten"}, dazu), 0);
  EXPECT_EQ(inBasis(), vorher);
  EXPECT_EQ(Registriert(Klassen + "velmar"), VelmarSchema());

  // Started as the file type's command starts it, under supervision; meanwhile the
  // product cannot be removed.
  auto lauf = nutzer_.StarteProgramm(Starter(), {"--starte", "studio", "--", "C:\\a b.sln"}, dazu);
  ASSERT_TRUE(WarteBis([&] { return nutzer_.Aufrufe().size() == 1; })) << nutzer_.Ausgabe();
  EXPECT_EQ(nutzer_.FuehreProgramm(Starter(), {"--entferne", "studio"}, dazu), 1);
  EXPECT_EQ(nutzer_.Meldungen().back(), "Velmar Studio läuft noch.");
  EXPECT_TRUE(fs::is_directory(nutzer_.Ablage() / "fassungen" / "1.0.0.0"));
  nutzer_.Ende(0);
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }));
  EXPECT_EQ(lauf.Exitcode(), 0);
  const auto aufrufe = nutzer_.Aufrufe();
  ASSERT_EQ(aufrufe.size(), 1u);
  EXPECT_EQ(aufrufe[0][0], "1.0.0.0");
  EXPECT_EQ(aufrufe[0][2], "C:\\a b.sln");
  EXPECT_EQ(aufrufe[0][3], "--starter");
  EXPECT_EQ(aufrufe[0][4], std::to_string(lauf.Nummer()));
  PruefeInstalliert();

  WarteBisFrei(nutzer_.Basis());
  ASSERT_EQ(nutzer_.FuehreProgramm(Starter(), {"--entferne", "studio"}, dazu), 0) << nutzer_.Ausgabe();
  PruefeEntfernt();
  EXPECT_EQ(nutzer_.Meldungen(),
            (std::vector<std::string>{"Eingerichtet in " + dateien::Utf8(nutzer_.Basis()) + ".",
                                      "studio: – → 1.0.0.0 (Probe).",
                                      "Velmar Studio 1.0.0.0 installiert in " + dateien::Utf8(nutzer_.Ablage()) + ".",
                                      "Eingerichtet in " + dateien::Utf8(nutzer_.Basis()) + ".",
                                      "Velmar Studio läuft noch.", "Velmar Studio entfernt."}));
}

INSTANTIATE_TEST_SUITE_P(Quellen, WindowsnutzerQuelle, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& fall) { return fall.param ? "Https" : "Ordner"; });

TEST_F(Windowsnutzer, InstallerkopieAendertUndEntferntSichNichtSelbst) {
  Produktquelle::Veroeffentliche(nutzer_.Quelle(), "1.0.0.0", true);
  const fs::path installer = nutzer_.Basis() / "installer" / "velmar-studio-installer.exe";
  fs::create_directories(installer.parent_path());
  fs::copy_file(GebauterStarter(), installer);
  ASSERT_EQ(nutzer_.FuehreProgramm(installer, {"--einrichten"}), 0);
  ASSERT_EQ(nutzer_.FuehreProgramm(Starter(), {"--installiere", "studio", "--quelle", dateien::Utf8(nutzer_.Quelle())}), 0);

  // With the installer copy there the entry offers to change the installation.
  const std::string eintrag = Registriert(Deinstallation + "Velmar.studio");
  EXPECT_NE(eintrag.find("  ModifyPath: Text = \"" + Zitiert(installer) + " --aendern\"\n"), std::string::npos) << eintrag;
  EXPECT_NE(eintrag.find("  NoModify: Zahl = 0\n"), std::string::npos) << eintrag;
  // "Change" repairs in the installer window (none here: no display) and starts the
  // product at its end, as the double-click does.
  nutzer_.Ende(0);
  ASSERT_EQ(nutzer_.FuehreProgramm(installer, {"--aendern"}, {{"DISPLAY", ""}}), 0) << nutzer_.Ausgabe();
  ASSERT_EQ(nutzer_.Aufrufe().size(), 1u) << nutzer_.Ausgabe();
  EXPECT_EQ(nutzer_.Aufrufe()[0][0], "1.0.0.0");

  // Removed by the installer copy itself: the running program may stay, the rest goes.
  WarteBisFrei(nutzer_.Ablage());
  ASSERT_EQ(nutzer_.FuehreProgramm(installer, {"--entferne", "studio"}), 0) << nutzer_.Ausgabe();
  EXPECT_FALSE(fs::exists(nutzer_.Ablage()));
  EXPECT_EQ(Registriert(Deinstallation + "Velmar.studio"), "(fehlt)");
  EXPECT_EQ(Registriert(Klassen + "velmar-studio"), "(fehlt)");
  EXPECT_EQ(nutzer_.Meldungen().back(), "Velmar Studio entfernt.");
}

TEST_F(Windowsnutzer, DoppelklickAufEineUmbenannteKopie) {
  Produktquelle::Veroeffentliche(nutzer_.Quelle(), "1.0.0.0", true);
  LegeFremdesAn();
  Schreibe(nutzer_.Ablage() / "quelle.txt", dateien::Utf8(nutzer_.Quelle()));
  const fs::path kopie = nutzer_.Herunterladen("velmar-studio (2).exe");

  // No display: the task dialog cannot open, so the flow installs without a window and
  // starts the product at its end, supervised by the double-clicked copy.
  nutzer_.Ende(0);
  ASSERT_EQ(nutzer_.FuehreProgramm(kopie, {}, {{"DISPLAY", ""}}), 0);
  EXPECT_TRUE(Lies(Starter()) == Lies(GebauterStarter())) << "the set-up launcher is not the built one";
  PruefeInstalliert();
  const auto aufrufe = nutzer_.Aufrufe();
  ASSERT_EQ(aufrufe.size(), 1u);
  EXPECT_EQ(aufrufe[0][0], "1.0.0.0");
  EXPECT_EQ(aufrufe[0][2], "--starter");
  EXPECT_EQ(nutzer_.Meldungen(),
            (std::vector<std::string>{"Eingerichtet in " + dateien::Utf8(nutzer_.Basis()) + ".",
                                      "studio: – → 1.0.0.0 (Probe).",
                                      "Velmar Studio 1.0.0.0 installiert in " + dateien::Utf8(nutzer_.Ablage()) + "."}));

  // Double-clicked again while the installed launcher supervises the product: the
  // running launcher is replaced (moved aside), the registrations renewed, and the
  // start ends as a second call.
  auto lauf = nutzer_.StarteProgramm(Starter(), {"--starte", "studio"});
  ASSERT_TRUE(WarteBis([&] { return nutzer_.Aufrufe().size() == 2; })) << nutzer_.Ausgabe();
  ASSERT_EQ(nutzer_.FuehreProgramm(kopie, {}, {{"DISPLAY", ""}}), 0) << nutzer_.Ausgabe();
  EXPECT_EQ(nutzer_.Meldungen().back(), "Velmar Studio läuft schon.");
  EXPECT_TRUE(Lies(Starter()) == Lies(GebauterStarter())) << "the set-up launcher is not the built one";
  PruefeInstalliert();
  nutzer_.Ende(0);
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }));
  EXPECT_EQ(lauf.Exitcode(), 0);
  EXPECT_EQ(nutzer_.Aufrufe().size(), 2u);

  // The uninstall entry's command removes it all.
  WarteBisFrei(nutzer_.Basis());
  ASSERT_EQ(nutzer_.FuehreProgramm(Starter(), {"--entferne", "studio"}), 0) << nutzer_.Ausgabe();
  PruefeEntfernt();
}

// The launcher ended hard (TerminateProcess, as SIGKILL on Linux) at random moments
// of an install and of a removal: the next run completes what it left.
TEST_F(Windowsnutzer, HartBeendetHoltDerNaechsteLaufNach) {
  // Large enough that an end lands in the copy or the intake as often as elsewhere.
  Produktquelle::Veroeffentliche(nutzer_.Quelle(), "1.0.0.0", true, false, 8 << 20);
  LegeFremdesAn();
  const fs::path kopie = nutzer_.Herunterladen("velmar.exe");
  ASSERT_EQ(nutzer_.FuehreProgramm(kopie, {"--einrichten"}), 0);
  std::mt19937 zufall(20261221);
  // Wine takes a good part of this to start a program at all.
  std::uniform_int_distribution<int> moment(0, 600);
  const std::vector<std::string> installiere{"--installiere", "studio", "--quelle", dateien::Utf8(nutzer_.Quelle()),
                                             "--desktop"};
  for (int runde = 0; runde < 3; ++runde) {
    SCOPED_TRACE(runde);
    auto lauf = nutzer_.StarteProgramm(Starter(), installiere);
    // Moments drawn at random on purpose: the end may land anywhere.
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(zufall)));
    lauf.Beende(true, std::chrono::seconds(5));
    WarteBisFrei(nutzer_.Basis());
    ASSERT_EQ(nutzer_.FuehreProgramm(Starter(), installiere), 0) << nutzer_.Ausgabe();
    PruefeInstalliert();

    auto weg = nutzer_.StarteProgramm(Starter(), {"--entferne", "studio"});
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(zufall) / 2));
    weg.Beende(true, std::chrono::seconds(5));
    WarteBisFrei(nutzer_.Basis());
    ASSERT_EQ(nutzer_.FuehreProgramm(Starter(), {"--entferne", "studio"}), 0) << nutzer_.Ausgabe();
    PruefeEntfernt();
  }
}

}  // namespace
}  // namespace velmar::test
