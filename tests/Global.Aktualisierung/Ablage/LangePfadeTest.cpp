// A version whose deepest file lies beyond MAX_PATH (260 UTF-16 units) below a user
// profile whose name has a blank, umlauts, a sharp s and a CJK letter: its whole life
// in the store, every step through the file layer. On Windows only the long form of
// a path (\\?\) reaches such a file; on Linux the same life shows nothing differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "tests/Global.Aktualisierung/Aufnahmehilfe.h"
#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Paketaufnahme.h"
#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Zip.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;

// The length Windows counts a path in.
std::size_t Utf16Laenge(const fs::path& pfad) { return text::Utf16Laenge(dateien::Utf8(pfad)); }

// Every file below the folder as its "/"-separated path, from the platform's listing.
std::vector<std::string> Dateien(const fs::path& ordner, const std::string& vorn = "") {
  std::vector<std::string> gefunden;
  for (const dateien::Ordnereintrag& e : dateien::ListeOrdner(ordner)) {
    if (!e.ordner) {
      gefunden.push_back(vorn + e.name);
      continue;
    }
    for (std::string& innen : Dateien(e.pfad, vorn + e.name + "/")) gefunden.push_back(std::move(innen));
  }
  std::sort(gefunden.begin(), gefunden.end());
  return gefunden;
}

TEST(LangePfade, EineFassungJenseitsVonMaxPathWirdAufgenommenAktiviertAufgeraeumtUndEntfernt) {
  test::TempOrdner tmp;
  const fs::path ort = tmp.Pfad() / dateien::Pfad("Jürgen Groß 漢") / "AppData" / "Local" / "Velmar" / "produkte" /
                       "studio";
  AblageVorgaben vorgaben;
  vorgaben.Ort = dateien::Utf8(ort);
  vorgaben.Rid = "linux-x64";
  vorgaben.Hauptprogramm = "App";
  vorgaben.GanzerOrdner = true;
  vorgaben.Hoechstens = 1;
  vorgaben.Pruefung = [](Paketdatei&, const FassungsAuftrag&, const std::string&, const std::string&) {
    return std::optional<std::string>();
  };
  const Ablage ablage(vorgaben);

  // A member as long as a manifest may name (240 UTF-16 units), in folders of 40.
  std::string tief = "daten";
  for (int i = 0; text::Utf16Laenge(tief) + 40 + 9 <= 240; ++i)
    tief += "/Größe 漢 " + std::to_string(i) + std::string(29, 'x');
  tief += "/tief.txt";
  const fs::path datei1 = ablage.Fassungsordner("1.0.0.0") / dateien::Pfad(tief);
  ASSERT_GT(Utf16Laenge(datei1), 260u);

  // Archive mode.
  const fs::path paket = tmp.Pfad() / "paket.zip";
  test::BaueZip(paket, {{.name = "App", .inhalt = "programm 1"}, {.name = tief, .inhalt = "ganz unten"}});
  ASSERT_EQ(ablage.AufnehmenAsync(paket, test::Archivauftrag("1.0.0.0", paket), {}), std::nullopt);
  EXPECT_EQ(Dateien(ablage.Fassungsordner("1.0.0.0")), (std::vector<std::string>{"App", tief}));
  EXPECT_EQ(dateien::LiesText(datei1), "ganz unten");
  EXPECT_EQ(dateien::Dateigroesse(datei1), 10u);
  ablage.Aktivieren("1.0.0.0");
  ablage.SchreibeStand(Stand::Neu({.Aktiv = "1.0.0.0"}));

  // File by file, twice: fetched whole into 2.0.0.0 (an archive-mode version keeps
  // no manifest to copy from), then into 3.0.0.0 from 2.0.0.0, fetching only the program.
  test::Quellordner quelle(tmp.Pfad() / "quelle");
  std::vector<std::string> geholt;
  const auto holen = [&](const std::string& sha256, const fs::path& ziel, std::stop_token) {
    geholt.push_back(sha256);
    return dateien::TryKopiereUeber(quelle.Dateien() / sha256, ziel);
  };
  for (const std::string fassung : {"2.0.0.0", "3.0.0.0"}) {
    geholt.clear();
    const auto v = quelle.Veroeffentliche(fassung, {{"App", "programm " + fassung}, {tief, "ganz unten"}});
    ASSERT_EQ(Paketaufnahme(ablage).AufnehmenEinzelnAsync(v.paket, v.auftrag, holen, {}), std::nullopt) << fassung;
    EXPECT_EQ(dateien::LiesText(ablage.Fassungsordner(fassung) / dateien::Pfad(tief)), "ganz unten");
  }
  EXPECT_EQ(geholt.size(), 1u);
  EXPECT_EQ(Paketaufnahme(ablage).LokaleDateien().at(test::ShaDerBytes("ganz unten")),
            ablage.Fassungsordner("2.0.0.0") / dateien::Pfad(tief));
  EXPECT_EQ(ablage.Installiert(), (std::vector<std::string>{"1.0.0.0", "2.0.0.0", "3.0.0.0"}));

  // Activated, and the older versions with their deep trees cleaned up.
  ablage.Aktivieren("3.0.0.0");
  const StandZeiger stand = Stand::Neu({.Aktiv = "3.0.0.0"});
  ablage.SchreibeStand(stand);
  ablage.Aufraeumen(stand);
  EXPECT_EQ(ablage.Installiert(), std::vector<std::string>{"3.0.0.0"});
  EXPECT_EQ(Dateien(ablage.Fassungen()),
            (std::vector<std::string>{"3.0.0.0/.velmar-manifest.json", "3.0.0.0/App", "3.0.0.0/" + tief}));

  // Removed whole, and nothing of it left in the profile.
  ablage.Entfernen();
  EXPECT_FALSE(dateien::Vorhanden(ort, dateien::Verweise::Selbst));
  EXPECT_TRUE(dateien::ListeOrdner(ort.parent_path()).empty());
}

}  // namespace
}  // namespace velmar::aktualisierung
