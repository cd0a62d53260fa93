/*
 * Checks how Fassungsbau::LiesManifest gets manifest.json out of a ZIP package and turns it into
 * either a manifest or an error text. The fixture gives a test its own temporary folder, in which
 * Paket builds archives from short member lists. Some tests then cut or patch the bytes of a
 * finished archive to reach states that a normal writer does not produce. Failures are expected in
 * the returned result, not as exceptions, and the size limit is tried both as an argument and at
 * its default.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Fassungsbau.h"
#include "Plattform/ZipArchiv.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Zip.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;

// A valid manifest of roughly 200 bytes, so the tests below can pad it with spaces to an exact
// length. The size 5 is what the first test reads back.
const std::string Manifesttext = R"({"produkt": "studio", "fassung": "1.2.3.4", "rids": {"win-x64": {"dateien": [
  {"pfad": "studio.exe", "sha256": ")" + std::string(64, 'a') + R"(", "groesse": 5}]}}})";

// Packages are made by python3's zipfile, an independent writer.
class Fassungsbau_ : public ::testing::Test {
 protected:
  struct Mitglied {
    std::string name;
    std::string inhalt;
    bool gepackt = true;  // deflated, else stored
  };

  // Runs a python3 script with the arguments (paths inside the temporary folder).
  void Python(const std::string& skript, const std::vector<std::string>& argumente) {
    // The counter goes up before use, giving skript1.py, skript2.py and so on, so a later script
    // does not overwrite an earlier one.
    const fs::path datei = ordner / ("skript" + std::to_string(++skripte) + ".py");
    test::Schreibe(datei, skript);
    std::vector<std::string> befehl = {"python3", datei.string()};
    befehl.insert(befehl.end(), argumente.begin(), argumente.end());
    test::FuehreOderWirf(befehl);
  }

  fs::path Paket(const std::vector<Mitglied>& mitglieder) {
    // A new number for each package matters because tests build several and keep their paths side
    // by side before reading the first.
    const fs::path paket = ordner / ("paket" + std::to_string(++pakete) + ".zip");
    std::vector<test::Zipeintrag> eintraege;
    for (const Mitglied& m : mitglieder) eintraege.push_back({.name = m.name, .inhalt = m.inhalt, .gepackt = m.gepackt});
    test::BaueZip(paket, eintraege);
    return paket;
  }

  // GoogleTest creates a new fixture object for each test, so folder and counters start afresh and
  // file names may repeat between tests.
  test::TempOrdner ordner;
  int skripte = 0, pakete = 0;
};

// Writes `wert` as four little-endian bytes at `stelle`.
void Setze32(std::string& daten, std::size_t stelle, std::uint32_t wert) {
  // The lowest byte goes first: 50 becomes 32 00 00 00 in hex. The indexing is unchecked, so the
  // caller must make sure that four bytes exist from `stelle` on.
  for (int i = 0; i < 4; ++i) daten[stelle + i] = static_cast<char>((wert >> (8 * i)) & 0xFF);
}

TEST_F(Fassungsbau_, LiestDasManifestDesPakets) {
  for (bool gepackt : {true, false}) {
    // The member in sub/ is a decoy: its "{}" would fail the manifest checks if the search looked
    // at the last part of the name alone.
    const fs::path paket =
        Paket({{"studio.exe", "MZ"}, {"sub/manifest.json", "{}"}, {"manifest.json", Manifesttext, gepackt}});
    Manifestergebnis ergebnis = Fassungsbau::LiesManifest(paket);
    ASSERT_TRUE(ergebnis.Manifest) << ergebnis.Fehler;
    EXPECT_FALSE(ergebnis.Fehler);
    EXPECT_EQ(ergebnis.Manifest->DateienFuer("win-x64")->at(0).Groesse, 5);
  }
  // A byte-order mark is honoured.
  Manifestergebnis mitBom = Fassungsbau::LiesManifest(Paket({{"manifest.json", "\xEF\xBB\xBF" + Manifesttext}}));
  EXPECT_TRUE(mitBom.Manifest) << mitBom.Fehler;
}

TEST_F(Fassungsbau_, FehlerDesInhaltsUndDesPakets) {
  // The second package shows that the name must match in case and in full path. The last two get
  // as far as the manifest's own checks: empty content is reported as such, and a missing version
  // is treated as an empty one.
  const std::vector<std::pair<fs::path, std::string>> faelle = {
      {Paket({{"studio.exe", "MZ"}}), "manifest.json fehlt im Paket."},
      {Paket({{"Manifest.json", Manifesttext}, {"sub/manifest.json", Manifesttext}}), "manifest.json fehlt im Paket."},
      {Paket({{"manifest.json", ""}}), "Manifest ist leer."},
      {Paket({{"manifest.json", R"({"produkt": "studio"})"}}), "Ungültige Fassung „“."},
  };
  for (const auto& [paket, fehler] : faelle) {
    Manifestergebnis ergebnis = Fassungsbau::LiesManifest(paket);
    EXPECT_FALSE(ergebnis.Manifest);
    EXPECT_EQ(ergebnis.Fehler, fehler) << paket;
  }
}

TEST_F(Fassungsbau_, DieMeldungDesArchivlesersWirdZumFehler) {
  test::Schreibe(ordner / "kein.zip", "Dies ist kein ZIP-Archiv, nur Text.");
  // A ZIP file keeps its directory at the end, so dropping the second half loses it while the
  // beginning still looks like an archive.
  std::string abgeschnitten = test::Lies(Paket({{"manifest.json", Manifesttext}}));
  abgeschnitten.resize(abgeschnitten.size() / 2);
  test::Schreibe(ordner / "halb.zip", abgeschnitten);

  // The last entry is the temporary folder itself, a path that exists but is no file.
  for (const fs::path& paket : {ordner / "kein.zip", ordner / "fehlt.zip", ordner / "halb.zip", ordner.Pfad()}) {
    Manifestergebnis ergebnis;
    ASSERT_NO_THROW(ergebnis = Fassungsbau::LiesManifest(paket)) << paket;
    EXPECT_FALSE(ergebnis.Manifest) << paket;
    ASSERT_TRUE(ergebnis.Fehler) << paket;
    EXPECT_FALSE(ergebnis.Fehler.Text().empty()) << paket;
    // These two beginnings cover the messages for a missing, oversized, empty or malformed
    // manifest. Ruling them out shows that the text came from opening or reading the archive.
    EXPECT_FALSE(ergebnis.Fehler.Text().starts_with("manifest.json")) << ergebnis.Fehler;
    EXPECT_FALSE(ergebnis.Fehler.Text().starts_with("Manifest ist")) << ergebnis.Fehler;
  }
}

TEST_F(Fassungsbau_, GrenzeNachKopfUndNachGelesenenBytes) {
  std::string genau = Manifesttext;
  // JSON allows trailing white space, so the padded text stays valid and only its length decides.
  // The limit is inclusive: 1000 bytes pass a limit of 1000 and fail one of 999.
  genau.resize(1000, ' ');
  const fs::path paket = Paket({{"manifest.json", genau}});
  EXPECT_TRUE(Fassungsbau::LiesManifest(paket, 1000).Manifest);
  EXPECT_EQ(Fassungsbau::LiesManifest(paket, 999).Fehler, "manifest.json ist zu gross.");

  // The header of this member claims 50 bytes where 5000 follow; the reader must
  // stop counting at the limit, not trust the header.
  std::string gross = Manifesttext;
  gross.resize(5000, ' ');
  const fs::path luege = Paket({{"manifest.json", gross}});
  std::string daten = test::Lies(luege);
  // Offset 22 below counts from the start of the local header, so that header must stand at the
  // very beginning of the file.
  ASSERT_EQ(daten.substr(0, 4), "PK\x03\x04");
  Setze32(daten, 22, 50);  // the local header's uncompressed size
  // Searching from the back finds the directory entry, which follows the member's data; with a
  // single member there is just one.
  const std::size_t zentral = daten.rfind("PK\x01\x02");
  ASSERT_NE(zentral, std::string::npos);
  Setze32(daten, zentral + 24, 50);  // the central directory's
  test::Schreibe(luege, daten);
  // Makes sure the reader really sees the false size. Otherwise the true 5000 would already exceed
  // the limit of 1000 by the header, and counting the bytes would go untested.
  ASSERT_EQ(ZipArchiv::Oeffne(luege).Finde("manifest.json")->groesse, 50u);
  Manifestergebnis ergebnis;
  ASSERT_NO_THROW(ergebnis = Fassungsbau::LiesManifest(luege, 1000));
  EXPECT_FALSE(ergebnis.Manifest);
  EXPECT_EQ(ergebnis.Fehler, "manifest.json ist zu gross.");
}

TEST_F(Fassungsbau_, VierundsechzigMebibyteUndEinByteMehr) {
  // Made in python so that the test writes no 64 MiB itself; deflated, the
  // padding shrinks to a few kilobytes.
  const fs::path genau = ordner / "genau.zip", mehr = ordner / "mehr.zip";
  test::Schreibe(ordner / "manifest", Manifesttext);
  // The arguments must keep this order: the manifest text, the target of exactly 64 * 1024 * 1024
  // = 67108864 bytes, then the target with one byte more.
  Python(R"(import sys, zipfile
text = open(sys.argv[1], "rb").read()
for ziel, laenge in ((sys.argv[2], 67108864), (sys.argv[3], 67108865)):
    with zipfile.ZipFile(ziel, "w", compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr("manifest.json", text + b" " * (laenge - len(text)))
)",
         {(ordner / "manifest").string(), genau.string(), mehr.string()});
  // No limit is passed here, so this pair pins the default one.
  Manifestergebnis gelesen = Fassungsbau::LiesManifest(genau);
  EXPECT_TRUE(gelesen.Manifest) << gelesen.Fehler;
  EXPECT_EQ(Fassungsbau::LiesManifest(mehr).Fehler, "manifest.json ist zu gross.");
}

}  // namespace
}  // namespace velmar::aktualisierung
