// The launcher environment on Windows: the shell's known folders, checked against
// the user profile the system names in the environment, which the launcher never reads.
#include "Starter/Starterumgebung.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "Plattform/System.h"
#include "Starterhilfe.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Testprodukt.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::starter {
namespace {

namespace fs = std::filesystem;

TEST(Starterumgebung, EigeneFolgtDenBekanntenOrdnernNichtXdg) {
  test::TempOrdner heim;
  // Both variables name a folder that must appear in none of the paths below; if Eigene followed
  // them, Basis would lie in heim.
  const test::Umgebungsvariable home("HOME", heim.Pfad().string());
  const test::Umgebungsvariable daten("XDG_DATA_HOME", heim.Pfad().string());
  // The values are dereferenced unchecked: the test needs USERPROFILE and APPDATA to be set.
  const fs::path profil = dateien::Pfad(*system::Umgebung("USERPROFILE"));
  const fs::path anwendungsdaten = dateien::Pfad(*system::Umgebung("APPDATA"));
  const auto umgebung = Starterumgebung::Eigene(
      [](aktualisierung::Paketdatei&, const aktualisierung::FassungsAuftrag&, const std::string&,
         const std::string&) -> Fehlermeldung { return {}; });
  EXPECT_EQ(umgebung.Basis, profil / "AppData" / "Local" / "Velmar");
  EXPECT_EQ(umgebung.Starter(), profil / "AppData" / "Local" / "Velmar" / "velmar.exe");
  EXPECT_EQ(umgebung.Orte.Desktop, profil / "Desktop");
  // The start menu is compared through APPDATA, the base folder through the profile's local
  // application data.
  EXPECT_EQ(umgebung.Orte.Startmenue, anwendungsdaten / "Microsoft" / "Windows" / "Start Menu" / "Programs");
  EXPECT_TRUE(umgebung.Rid.starts_with("win-")) << umgebung.Rid;
  EXPECT_TRUE(umgebung.Registry);
}

TEST(Starterumgebung, NebenstartMitRelativemPfad) {
  test::TempOrdner ordner;
  fs::create_directories(ordner / "bin");
  // The test product stands in for a program, copied into a subfolder so that its own folder
  // differs from the current one.
  fs::copy_file(test::Testprodukt(), ordner / "bin" / "programm.exe");
  const fs::path vorher = fs::current_path();
  fs::current_path(ordner.Pfad());
  const bool gestartet = Starterumgebung::StarteOhneAufsicht("bin/programm.exe", {"--zeige", "gezeigt"});
  // Restored before the ASSERT can leave the test, as the current folder belongs to the whole
  // process.
  fs::current_path(vorher);
  ASSERT_TRUE(gestartet);
  // In the program's own folder, with the arguments as given.
  const auto da = [&] {
    std::error_code fehler;
    // While the file is missing, the size comes back as the largest possible value, so only the
    // error code tells that it is not there yet.
    return fs::file_size(ordner / "bin" / "gezeigt", fehler) > 0 && !fehler;
  };
  test::WarteBis(da, std::chrono::seconds(10));
  // The record has one argument per line, so an argument split or joined on the way would show.
  // The line "ordner=" must name bin although the caller stood one level above.
  EXPECT_EQ(test::Lies(ordner / "bin" / "gezeigt"),
            "--zeige\ngezeigt\nordner=" + (ordner / "bin").string() + "\nneustart=\n");
}

}  // namespace
}  // namespace velmar::starter
