// The double-click flow of a renamed copy of the built launcher with the task
// dialog under Wine (on Xvfb): the dialog of the launcher's process is found by its
// title and its buttons clicked with the window messages a click sends, every page
// photographed. The user is one of the launcher tests (tests/Starter/Nutzer.h): the
// version comes from its folder source, published with velmar-paket.exe, and the
// product records its start.
//
// The launcher's base folder is the one of the window tests' own Wine prefix
// (%LOCALAPPDATA%\Velmar); each test starts and ends without it, and runs nowhere else.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "Bildschirm.h"
#include "Fenstertreiber.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Plattform/Unterprozess.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"
#include "tests/Starter/Nutzer.h"
#include "tests/Starter/Produktquelle.h"
#include "tests/Starter/Starterhilfe.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int StartenKnopf = 100;  // "Velmar Studio starten"
constexpr int Schliessknopf = 8;   // IDCLOSE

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
    if (!Produktquelle::Bereit()) GTEST_SKIP() << "Diese Fassung trägt die Wurzel eines Herstellers.";
    nutzer_.emplace();
  }

  fs::path Ablage() const { return nutzer_->Ablage(); }
  fs::path Protokoll() const { return nutzer_->Protokoll(); }
  fs::path Aufrufe() const { return nutzer_->Aufrufdatei(); }
  std::string Ausgabe() const { return nutzer_->Ausgabe(); }

  // Publishes version 1.0.0.0 of "studio" into the user's folder source; `fuellbytes`
  // bytes that do not compress make the package as large.
  fs::path Quelle(std::size_t fuellbytes = 0) {
    Produktquelle::Veroeffentliche(nutzer_->Quelle(), "1.0.0.0", true, false, fuellbytes);
    return nutzer_->Quelle();
  }

  // Starts "velmar-studio (2).exe" from the downloads without arguments, as a
  // double-click does; the product ends as soon as it runs.
  system::Unterprozess Doppelklick(const fs::path& quelle) {
    Schreibe(Ablage() / "quelle.txt", dateien::Utf8(quelle));
    nutzer_->Ende(0);
    return nutzer_->StarteProgramm(nutzer_->Herunterladen("velmar-studio (2).exe"), {});
  }
  // Its exit code once it has ended; -1 when it did not end in time.
  static int Ende(system::Unterprozess& lauf) {
    if (!WarteBis([&] { return !lauf.Laeuft(); })) return -1;
    return lauf.Exitcode().value_or(-1);
  }

  // Made once the test runs here: the user takes the prefix's one user for itself.
  std::optional<Nutzer> nutzer_;
};

TEST_F(DoppelklickImDialog, InstalliertUndStartetAufWunsch) {
  auto lauf = Doppelklick(Quelle());
  // The finished page comes once the version is active.
  ASSERT_TRUE(WarteBis([&] { return GetDlgItem(Dialog(), StartenKnopf) != nullptr || !lauf.Laeuft(); }))
      << Ausgabe();
  ASSERT_TRUE(lauf.Laeuft()) << Ausgabe();
  EXPECT_TRUE(fs::is_directory(Ablage() / "fassungen" / "1.0.0.0"));
  EXPECT_GT(Foto("doppelklick-fertig"), 16);
  EXPECT_FALSE(fs::exists(Aufrufe())) << "nichts startet, bevor der Nutzer es will";
  ASSERT_TRUE(Klicke(StartenKnopf));
  EXPECT_EQ(Ende(lauf), 0) << Ausgabe();
  const auto aufrufe = nutzer_->Aufrufe();
  ASSERT_EQ(aufrufe.size(), 1u) << Ausgabe();
  EXPECT_EQ(aufrufe[0][0], "1.0.0.0");
}

// The uninstall entry's "Change" runs the installer copy with "--aendern": the
// repair in the installer window, up to its finished page.
TEST_F(DoppelklickImDialog, AendernZeigtDieReparaturImFenster) {
  auto lauf = Doppelklick(Quelle());
  ASSERT_TRUE(Klicke(Schliessknopf)) << Ausgabe();
  ASSERT_EQ(Ende(lauf), 0) << Ausgabe();
  const fs::path installer = nutzer_->Basis() / "installer" / "velmar-studio-installer.exe";
  fs::create_directories(installer.parent_path());
  fs::copy_file(GebauterStarter(), installer);

  auto aendern = nutzer_->StarteProgramm(installer, {"--aendern"});
  ASSERT_TRUE(WarteBis([&] { return GetDlgItem(Dialog(), StartenKnopf) != nullptr || !aendern.Laeuft(); }))
      << Ausgabe();
  ASSERT_TRUE(aendern.Laeuft()) << "die Fertigseite wartet auf den Nutzer\n" << Ausgabe();
  EXPECT_NE(Seitentext(Dialog()).find(L"Velmar Studio 1.0.0.0 ist installiert."), std::wstring::npos);
  ASSERT_TRUE(Klicke(Schliessknopf));
  EXPECT_EQ(Ende(aendern), 0) << Ausgabe();
  EXPECT_FALSE(fs::exists(Aufrufe())) << "nichts startet, bevor der Nutzer es will";
}

TEST_F(DoppelklickImDialog, EineFehlendeQuelleZeigtDieFehlerseite) {
  auto lauf = Doppelklick(nutzer_->Heim() / "gibt-es-nicht");
  ASSERT_TRUE(WarteBis([&] { return GetDlgItem(Dialog(), Schliessknopf) != nullptr || !lauf.Laeuft(); }))
      << Ausgabe();
  ASSERT_TRUE(lauf.Laeuft()) << "die Fehlerseite wartet auf den Nutzer\n" << Ausgabe();
  EXPECT_GT(Foto("doppelklick-fehler"), 16);
  // The log's path stands on the page, as a link.
  const bool mitPfad = Seitentext(Dialog()).find(L"<a href=\"" + Protokoll().wstring() + L"\">") != std::wstring::npos;
  EXPECT_TRUE(mitPfad) << "Einzelheiten im Protokoll: " << dateien::Utf8(Protokoll());
  EXPECT_TRUE(fs::exists(Protokoll()));
  ASSERT_TRUE(Klicke(Schliessknopf));
  EXPECT_EQ(Ende(lauf), 1) << Ausgabe();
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
    return text.find(L"Entpackt Fassung 1.0.0.0 …") != std::wstring::npos || !lauf.Laeuft();
  })) << Ausgabe() << dateien::Utf8(fs::path(text));
  ASSERT_TRUE(lauf.Laeuft()) << Ausgabe();
  ASSERT_TRUE(Klicke(IDCANCEL));
  EXPECT_EQ(Ende(lauf), 1) << Ausgabe();
  EXPECT_FALSE(fs::exists(Ablage() / "fassungen" / "1.0.0.0"));
  EXPECT_FALSE(fs::exists(Ablage() / "stand.json"));
  EXPECT_FALSE(fs::exists(Aufrufe()));
  EXPECT_NE(Lies(Protokoll()).find("Installation abgebrochen."), std::string::npos) << Lies(Protokoll());
}

}  // namespace
}  // namespace velmar::test
