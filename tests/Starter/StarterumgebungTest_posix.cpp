// The launcher environment where POSIX gives it: the XDG folders and the home, and
// a second window from a shell script.
#include "Starter/Starterumgebung.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "Plattform/System.h"
#include "Starterhilfe.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::starter {
namespace {

TEST(Starterumgebung, EigeneFolgtXdgUndHome) {
  if (system::AufMacOs) {
    GTEST_SKIP() << "macOS legt die Ordner nicht nach XDG an";
  }
  test::TempOrdner heim;
  // HOME points into a temporary folder, so the fallback paths can be worked out exactly and the
  // real home plays no part.
  const test::Umgebungsvariable home("HOME", heim.Pfad().string());
  bool geprueft = false;
  // The flag shows that Eigene hands this very function on as Pruefung; an empty message alone
  // could come from another one.
  const auto pruefung = [&](aktualisierung::Paketdatei&, const aktualisierung::FassungsAuftrag&,
                            const std::string&, const std::string&) -> Fehlermeldung {
    geprueft = true;
    return {};
  };
  {
    // Both variables live only in this block, so the loop below starts without these absolute
    // values.
    const test::Umgebungsvariable daten("XDG_DATA_HOME", "/x/daten");
    const test::Umgebungsvariable konfiguration("XDG_CONFIG_HOME", "/x/konf");
    const auto umgebung = Starterumgebung::Eigene(pruefung);
    EXPECT_EQ(umgebung.Basis, std::filesystem::path("/x/daten/Velmar"));
    EXPECT_EQ(umgebung.Orte.Anwendungen, std::filesystem::path("/x/daten/applications"));
    EXPECT_EQ(umgebung.Orte.Konfiguration, std::filesystem::path("/x/konf"));
    EXPECT_EQ(umgebung.Orte.Desktop, heim / "Desktop");
    // There is no start menu folder here, which an empty path expresses.
    EXPECT_EQ(umgebung.Orte.Startmenue, std::filesystem::path());
    EXPECT_TRUE(umgebung.Rid.starts_with("linux-")) << umgebung.Rid;
    // The field's own default is true, so Eigene has to switch it off on this platform.
    EXPECT_FALSE(umgebung.Registry);
    test::Schreibe(heim.Pfad() / "p.paket", "p");
    aktualisierung::Paketdatei paket(heim.Pfad() / "p.paket");
    EXPECT_EQ(umgebung.Pruefung(paket, {}, "linux-x64", ""), Fehlermeldung());
    EXPECT_TRUE(geprueft);
  }
  // Empty, unset and relative values count as not set (a relative one is invalid by the XDG rule).
  for (const std::optional<std::string>& leer :
       {std::optional<std::string>(""), std::optional<std::string>(), std::optional<std::string>("relativ/daten")}) {
    // The same value goes into both variables, so the data folder and the configuration folder
    // each have to fall back on their own.
    const test::Umgebungsvariable daten("XDG_DATA_HOME", leer);
    const test::Umgebungsvariable konfiguration("XDG_CONFIG_HOME", leer);
    const auto umgebung = Starterumgebung::Eigene(pruefung);
    EXPECT_EQ(umgebung.Basis, heim / ".local" / "share" / "Velmar");
    EXPECT_EQ(umgebung.Orte.Anwendungen, heim / ".local" / "share" / "applications");
    EXPECT_EQ(umgebung.Orte.Konfiguration, heim / ".config");
  }
}

TEST(Starterumgebung, DesktopAusUserDirs) {
  if (system::AufMacOs) {
    GTEST_SKIP() << "macOS legt die Ordner nicht nach XDG an";
  }
  test::TempOrdner heim;
  const test::Umgebungsvariable home("HOME", heim.Pfad().string());
  // With the variable unset, the configuration folder is .config in the home, where the cases
  // write their file.
  const test::Umgebungsvariable konfiguration("XDG_CONFIG_HOME", std::nullopt);
  const std::filesystem::path datei = heim / ".config" / "user-dirs.dirs";
  // A leading $HOME is replaced by the home, and an absolute path is taken as it stands. Of two
  // entries the later one wins, blanks and a carriage return around a line do not matter, and an
  // escaped quotation mark loses its backslash. "$HOME/" yields the home itself, without a
  // trailing separator.
  const std::vector<std::pair<std::string, std::filesystem::path>> faelle = {
      {"# von xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
       heim / "Schreibtisch"},
      {"XDG_DESKTOP_DIR=\"/srv/pulte/ich\"", "/srv/pulte/ich"},
      {"XDG_DESKTOP_DIR=\"$HOME/Alt\"\r\n  XDG_DESKTOP_DIR=\"$HOME/Mein \\\"Pult\\\"\"  \r\n", heim / "Mein \"Pult\""},
      {"XDG_DESKTOP_DIR=\"$HOME/\"", heim.Pfad()},
      // Neither form the file may hold, or no entry: the home's "Desktop".
      {"XDG_DESKTOP_DIR=\"relativ\"", heim / "Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/offen", heim / "Desktop"},
      {"XDG_DESKTOP_DIRX=\"$HOME/x\"", heim / "Desktop"},
      {"", heim / "Desktop"},
      {std::string(100 * 1024, '#'), heim / "Desktop"},
  };
  for (const auto& [inhalt, desktop] : faelle) {
    // The file is rewritten for each case, and the next call must see the new content, so nothing
    // may be kept from an earlier read.
    test::Schreibe(datei, inhalt);
    EXPECT_EQ(Systemorte::Eigene().Desktop, desktop) << inhalt.substr(0, 80);
  }
  // A missing file counts like one without an entry.
  std::filesystem::remove(datei);
  EXPECT_EQ(Systemorte::Eigene().Desktop, heim / "Desktop");

  // The file lies in the configuration folder the variable names.
  test::TempOrdner konf;
  // $HOME still means the home, not the folder the file lies in: the result is Bureau in heim, not
  // in konf.
  test::Schreibe(konf / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  const test::Umgebungsvariable anders("XDG_CONFIG_HOME", konf.Pfad().string());
  EXPECT_EQ(Systemorte::Eigene().Desktop, heim / "Bureau");
}

TEST(Starterumgebung, NebenstartMitRelativemPfad) {
  test::TempOrdner ordner;
  // The script writes to a relative name, so the place where the file appears shows the folder the
  // script ran in.
  test::Schreibe(ordner / "bin/programm", "#!/bin/sh\necho \"$@\" > gestartet\n");
  std::filesystem::permissions(ordner / "bin/programm", std::filesystem::perms(0755));
  const std::filesystem::path vorher = std::filesystem::current_path();
  // The relative program path only resolves from here. The program must still be found although it
  // then runs in bin, where "bin/programm" would lead nowhere.
  std::filesystem::current_path(ordner.Pfad());
  const bool gestartet = Starterumgebung::StarteOhneAufsicht("bin/programm", {"zweites", "Fenster"});
  // Restored before the ASSERT, which leaves the test on failure and would otherwise keep the
  // whole process in the temporary folder.
  std::filesystem::current_path(vorher);
  ASSERT_TRUE(gestartet);
  // In the program's own folder.
  const auto da = [&] {
    std::error_code fehler;
    // For a missing file file_size returns the largest possible value, which is greater than 0, so
    // the error code has to be checked too. A size of 0 means the shell has opened the file but
    // echo has not written yet.
    return std::filesystem::file_size(ordner / "bin/gestartet", fehler) > 0 && !fehler;
  };
  test::WarteBis(da, std::chrono::seconds(5));
  EXPECT_EQ(test::Lies(ordner / "bin/gestartet"), "zweites Fenster\n");
}

}  // namespace
}  // namespace velmar::starter
