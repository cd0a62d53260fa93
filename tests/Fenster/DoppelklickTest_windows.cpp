// The double-click flow of a renamed copy of the built launcher with the task
// dialog under Wine (on Xvfb): the dialog of the launcher's process is found by its
// title and its buttons clicked with the window messages a click sends, every page
// photographed. The version comes from a folder source published with
// velmar-paket.exe; the product is the test product, which records its start.
//
// The launcher's base folder is the one of the window tests' own Wine prefix
// (%LOCALAPPDATA%\Velmar); each test starts and ends without it, and runs nowhere else.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Plattform/Pfadtext.h"
#include "Bildschirm.h"
#include "Fenstertreiber.h"
#include "Entwicklungswurzel.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Entwicklungswurzel.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Testprodukt.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int StartenKnopf = 100;  // "Velmar Studio starten"
constexpr int Schliessknopf = 8;   // IDCLOSE

fs::path Bau() { return fs::path(system::Umgebung("VELMAR_BAU").value_or(".")); }

// The launcher's dialog, found by its title as a user's tool would; none after `frist`.
HWND Dialog(std::chrono::milliseconds frist = 60s) {
  HWND gefunden = nullptr;
  WarteBis(
      [&] {
        gefunden = FindWindowW(nullptr, L"Velmar Studio");
        return gefunden != nullptr && IsWindowVisible(gefunden);
      },
      frist);
  return gefunden;
}

// Clicks the button as the mouse does: the dialog gets BN_CLICKED from it. False
// when no page with the button came up.
bool Klicke(int knopf) {
  HWND dialog = nullptr;
  HWND schalter = nullptr;
  const bool da = WarteBis([&] {
    dialog = FindWindowW(nullptr, L"Velmar Studio");
    schalter = dialog != nullptr ? GetDlgItem(dialog, knopf) : nullptr;
    return schalter != nullptr;
  });
  return da && PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(knopf, BN_CLICKED), reinterpret_cast<LPARAM>(schalter));
}

// Every text of the dialog's controls (links with their markup), one per line.
std::wstring Seitentext(HWND dialog) {
  std::wstring texte;
  EnumChildWindows(
      dialog,
      [](HWND kind, LPARAM daten) -> BOOL {
        wchar_t text[4096] = {};
        GetWindowTextW(kind, text, 4096);
        *reinterpret_cast<std::wstring*>(daten) += std::wstring(text) + L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texte));
  return texte;
}

class DoppelklickImDialog : public testing::Test {
 protected:
  void SetUp() override {
    // The flow installs for the user and clears the base folder: only in the prefix
    // the window tests make for themselves (tests/Fenster/unter-xvfb), never on a
    // user's own system.
    const std::string praefix = system::Umgebung("WINEPREFIX").value_or("");
    if (!praefix.ends_with("/wine-fenster"))
      GTEST_SKIP() << "nur im eigenen Wine-Präfix der Fenstertests (WINEPREFIX …/wine-fenster)";
    wurzel_ = Entwicklungswurzel();
    if (!wurzel_) GTEST_SKIP() << "Diese Fassung trägt die Wurzel eines Herstellers.";
    const auto lokal = system::Bekannt(system::BekannterOrdner::LokaleAnwendungsdaten);
    ASSERT_TRUE(lokal);
    basis_ = *lokal / "Velmar";
    fs::remove_all(basis_);
    using zertifikate::Zertifikatsbauer;
    const auto stelle = Zertifikatsbauer::Zwischenstelle("Velmar Entwicklung").Baue(*wurzel_);
    const auto signierer = Zertifikatsbauer::Codesignatur("Velmar GmbH").Baue(stelle);
    Schreibe(heim_ / "pki" / "signierer.key", Zertifikatsbauer::SchluesselPem(signierer.schluessel));
    Schreibe(heim_ / "pki" / "signierer.pem", Zertifikatsbauer::Pem(signierer.zertifikat));
    Schreibe(heim_ / "pki" / "stelle.pem", Zertifikatsbauer::Pem(stelle.zertifikat));
  }
  void TearDown() override {
    if (!basis_.empty()) {
      // The product and the launcher copy may still be closing their files.
      WarteBis([&] {
        std::error_code fehler;
        fs::remove_all(basis_, fehler);
        return !fehler;
      }, 10s);
    }
  }

  fs::path Ablage() const { return basis_ / "produkte" / "studio"; }
  fs::path Protokoll() const { return basis_ / "protokoll" / "starter.log"; }
  fs::path Aufrufe() const { return heim_ / "aufrufe.txt"; }

  // Publishes version 1.0.0.0 of "studio" into a folder source: the test product
  // as its programs, which records its start in Aufrufe(); `fuellbytes` bytes that
  // do not compress make the package as large.
  fs::path Quelle(std::size_t fuellbytes = 0) {
    const fs::path ordner = heim_ / "fassung";
    fs::create_directories(ordner / "host");
    fs::copy_file(Testprodukt(), ordner / "Velmar.Studio.App.exe");
    fs::copy_file(Testprodukt(), ordner / "host" / "Velmar.Studio.Host.exe");
    Schreibe(ordner / "schritte.txt", "--zeige\n" + dateien::Utf8(Aufrufe()) + "\n");
    if (fuellbytes > 0) {
      std::mt19937_64 zufall(fuellbytes);
      std::string fuellung(fuellbytes, '\0');
      for (char& c : fuellung) c = static_cast<char>(zufall());
      Schreibe(ordner / "daten.bin", fuellung);
    }
    const fs::path werkzeug = Bau() / "velmar-paket.exe";
    const fs::path paket = heim_ / "studio.paket";
    const fs::path pki = heim_ / "pki";
    FuehreOderWirf({dateien::Utf8(werkzeug), "baue", dateien::Utf8(ordner), dateien::Utf8(paket), "--schluessel",
                    dateien::Utf8(pki / "signierer.key"), "--zertifikat", dateien::Utf8(pki / "signierer.pem"), "--kette",
                    dateien::Utf8(pki / "stelle.pem")});
    const fs::path quelle = heim_ / "quelle";
    FuehreOderWirf({dateien::Utf8(werkzeug), "veroeffentliche", dateien::Utf8(quelle), dateien::Utf8(paket), "--fassung", "1.0.0.0",
                    "--rid", system::IstArm64() ? "win-arm64" : "win-x64", "--ziel"});
    return quelle;
  }

  // Starts "velmar-studio (2).exe" from the downloads without arguments, as a double-click does.
  std::unique_ptr<Kind> Doppelklick(const fs::path& quelle) {
    Schreibe(Ablage() / "quelle.txt", dateien::Utf8(quelle));
    const fs::path kopie = heim_ / "Downloads" / "velmar-studio (2).exe";
    fs::create_directories(kopie.parent_path());
    fs::copy_file(Bau() / "velmar.exe", kopie, fs::copy_options::overwrite_existing);
    return std::make_unique<Kind>(Aufruf{.argumente = {dateien::Utf8(kopie)},
                                         .umgebung = {"VELMAR_TAKT_MS=20"},
                                         .ausgabe = Aufruf::Ausgabe::InDatei,
                                         .datei = heim_ / "ausgabe.txt"});
  }
  std::string Ausgabe() const {
    std::error_code fehler;
    return fs::exists(heim_ / "ausgabe.txt", fehler) ? Lies(heim_ / "ausgabe.txt") : "";
  }

  std::optional<zertifikate::Ausweis> wurzel_;
  TempOrdner heim_;
  fs::path basis_;
};

TEST_F(DoppelklickImDialog, InstalliertUndStartetAufWunsch) {
  auto lauf = Doppelklick(Quelle());
  // The finished page comes once the version is active.
  ASSERT_TRUE(WarteBis([&] { return GetDlgItem(Dialog(), StartenKnopf) != nullptr || !lauf->Laeuft(); }))
      << Ausgabe();
  ASSERT_TRUE(lauf->Laeuft()) << Ausgabe();
  EXPECT_TRUE(fs::is_directory(Ablage() / "fassungen" / "1.0.0.0"));
  EXPECT_GT(Foto("doppelklick-fertig"), 16);
  EXPECT_FALSE(fs::exists(Aufrufe())) << "nichts startet, bevor der Nutzer es will";
  ASSERT_TRUE(Klicke(StartenKnopf));
  const Kind::Ende ende = lauf->Warte();
  EXPECT_EQ(ende.code, 0) << Ausgabe();
  ASSERT_TRUE(fs::exists(Aufrufe())) << Ausgabe();
  // The test product names its working folder: the version's folder in the store.
  EXPECT_NE(Lies(Aufrufe()).find("1.0.0.0"), std::string::npos) << Lies(Aufrufe());
}

// The uninstall entry's "Change" runs the installer copy with "--aendern": the
// repair in the installer window, up to its finished page.
TEST_F(DoppelklickImDialog, AendernZeigtDieReparaturImFenster) {
  auto lauf = Doppelklick(Quelle());
  ASSERT_TRUE(Klicke(Schliessknopf)) << Ausgabe();
  ASSERT_EQ(lauf->Warte().code, 0) << Ausgabe();
  const fs::path installer = basis_ / "installer" / "velmar-studio-installer.exe";
  fs::create_directories(installer.parent_path());
  fs::copy_file(Bau() / "velmar.exe", installer);

  Kind aendern(Aufruf{.argumente = {installer.string(), "--aendern"},
                      .umgebung = {"VELMAR_TAKT_MS=20"},
                      .ausgabe = Aufruf::Ausgabe::InDatei,
                      .datei = heim_ / "ausgabe.txt"});
  ASSERT_TRUE(WarteBis([&] { return GetDlgItem(Dialog(), StartenKnopf) != nullptr || !aendern.Laeuft(); }))
      << Ausgabe();
  ASSERT_TRUE(aendern.Laeuft()) << "die Fertigseite wartet auf den Nutzer\n" << Ausgabe();
  EXPECT_NE(Seitentext(Dialog()).find(L"Velmar Studio 1.0.0.0 ist installiert."), std::wstring::npos);
  ASSERT_TRUE(Klicke(Schliessknopf));
  EXPECT_EQ(aendern.Warte().code, 0) << Ausgabe();
  EXPECT_FALSE(fs::exists(Aufrufe())) << "nichts startet, bevor der Nutzer es will";
}

TEST_F(DoppelklickImDialog, EineFehlendeQuelleZeigtDieFehlerseite) {
  auto lauf = Doppelklick(heim_ / "gibt-es-nicht");
  ASSERT_TRUE(WarteBis([&] { return GetDlgItem(Dialog(), Schliessknopf) != nullptr || !lauf->Laeuft(); }))
      << Ausgabe();
  ASSERT_TRUE(lauf->Laeuft()) << "die Fehlerseite wartet auf den Nutzer\n" << Ausgabe();
  EXPECT_GT(Foto("doppelklick-fehler"), 16);
  // The log's path stands on the page, as a link.
  const bool mitPfad = Seitentext(Dialog()).find(L"<a href=\"" + Protokoll().wstring() + L"\">") != std::wstring::npos;
  EXPECT_TRUE(mitPfad) << "Einzelheiten im Protokoll: " << dateien::Utf8(Protokoll());
  EXPECT_TRUE(fs::exists(Protokoll()));
  ASSERT_TRUE(Klicke(Schliessknopf));
  const Kind::Ende ende = lauf->Warte();
  EXPECT_EQ(ende.code, 1) << Ausgabe();
  EXPECT_FALSE(fs::exists(Aufrufe()));
  EXPECT_FALSE(fs::exists(Ablage() / "fassungen"));
}

TEST_F(DoppelklickImDialog, AbbrechenWaehrendDerAufnahmeInstalliertNichts) {
  auto lauf = Doppelklick(Quelle(std::size_t{160} << 20));
  // The folder source's package is read where it lies: cancel while the page says
  // it is being checked and unpacked.
  std::wstring text;
  ASSERT_TRUE(WarteBis([&] {
    text = Seitentext(Dialog());
    return text.find(L"Entpackt Fassung 1.0.0.0 …") != std::wstring::npos || !lauf->Laeuft();
  })) << Ausgabe() << dateien::Utf8(fs::path(text));
  ASSERT_TRUE(lauf->Laeuft()) << Ausgabe();
  ASSERT_TRUE(Klicke(IDCANCEL));
  const Kind::Ende ende = lauf->Warte();
  EXPECT_EQ(ende.code, 1) << Ausgabe();
  EXPECT_FALSE(fs::exists(Ablage() / "fassungen" / "1.0.0.0"));
  EXPECT_FALSE(fs::exists(Ablage() / "stand.json"));
  EXPECT_FALSE(fs::exists(Aufrufe()));
  EXPECT_NE(Lies(Protokoll()).find("Installation abgebrochen."), std::string::npos) << Lies(Protokoll());
}

}  // namespace
}  // namespace velmar::test
