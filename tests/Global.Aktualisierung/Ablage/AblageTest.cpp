/*
 * Checks the store's paths, its list of installed versions, its choice of start program and the
 * reading and writing of "stand.json". Most tests build an Ablage from Vorgaben over a fresh
 * temporary folder, lay files into it by hand and compare what the store then reports. Reading is
 * expected to be forgiving: a missing, damaged or oversized state gives Stand::Leer() without an
 * exception. Writing is expected to be strict: it replaces the whole file, or throws a Fehler and
 * leaves the old state in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Dateisystem.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/TempOrdner.h"
#include "tests/Global.Aktualisierung/Vorgaben.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using test::Lies;
using test::Schreibe;
using test::TempOrdner;
using test::Vorgaben;

TEST(Ablage, PfadeUnterDemAbsolutGemachtenOrt) {
  TempOrdner tmp;
  const fs::path vorher = fs::current_path();
  fs::current_path(tmp.Pfad());
  const Ablage ablage(Vorgaben("produkte/studio"));
  fs::current_path(vorher);  // made absolute once: a later change of folder does not move the store

  EXPECT_EQ(ablage.Ort(), tmp.Pfad() / "produkte" / "studio");
  EXPECT_EQ(ablage.Fassungen(), ablage.Ort() / "fassungen");
  EXPECT_EQ(ablage.StandDatei(), ablage.Ort() / "stand.json");
  EXPECT_EQ(ablage.TeilauswahlDatei(), ablage.Ort() / "teilauswahl.json");
  EXPECT_EQ(ablage.Fassungsordner("1.2.3.4"), ablage.Ort() / "fassungen" / "1.2.3.4");
  // Building an Ablage and asking for its paths creates nothing on disk.
  EXPECT_FALSE(fs::exists(ablage.Ort()));
}

TEST(Ablage, ProgrammdateiNachLaufzeitkennung) {
  struct Fall {
    const char* rid;
    const char* datei;
  };
  // Only the exact lower-case prefix "win-" brings ".exe": "Win-x64" still gives "App".
  for (const Fall& fall : {Fall{"linux-x64", "App"}, Fall{"osx-arm64", "App"}, Fall{"win-arm64", "App.exe"},
                           Fall{"win-x64", "App.exe"}, Fall{"Win-x64", "App"}}) {
    const Ablage ablage(Vorgaben("/ablage", fall.rid));
    EXPECT_EQ(ablage.Datei("App"), fall.datei) << fall.rid;
    // On Windows fs::absolute puts the current drive before "/ablage"; on POSIX it leaves the path
    // as it is.
    EXPECT_EQ(ablage.Programm("App"), fs::absolute("/ablage") / fall.datei) << fall.rid;
  }
}

TEST(Ablage, PflichtIstSonstNurDasHauptprogramm) {
  AblageVorgaben v = Vorgaben("/ablage");
  EXPECT_EQ(Ablage(v).Pflicht(), std::vector<std::string>{"App"});
  v.Pflicht = std::vector<std::string>{"App", "werkzeuge/Hilfe"};
  EXPECT_EQ(Ablage(v).Pflicht(), (std::vector<std::string>{"App", "werkzeuge/Hilfe"}));
}

TEST(Ablage, FehlenderOrtIstEineLeereAblage) {
  TempOrdner tmp;
  const Ablage ablage(Vorgaben(tmp / "gibt/es/nicht"));
  EXPECT_TRUE(ablage.Installiert().empty());
  // Compares the returned handles themselves, while the check after the write below dereferences
  // both and so compares contents.
  EXPECT_EQ(ablage.LiesStand(), Stand::Leer());
  EXPECT_FALSE(ablage.Startprogramm("1.0.0.0"));
  EXPECT_FALSE(ablage.Startprogramm(std::nullopt));

  // Writing has to create the missing folders "gibt/es/nicht" on its own, since nothing before
  // this made them.
  const StandZeiger stand = Stand::Neu({.Aktiv = "1.0.0.0"});
  ablage.SchreibeStand(stand);
  EXPECT_EQ(*ablage.LiesStand(), *stand);
}

TEST(Ablage, InstalliertNurGueltigeFassungenMitHauptprogramm) {
  TempOrdner tmp;
  const Ablage ablage(Vorgaben(tmp.Pfad()));
  const fs::path f = ablage.Fassungen();
  for (const char* fassung : {"1.10.0.0", "1.9.0.0", "1.2.0.0", "latest", "1.2.3.4.teil", "1.2.3"})
    Schreibe(f / fassung / "App", "x");
  Schreibe(f / "1.2.3.4" / "Andere", "x");  // without the main program
  Schreibe(f / "3.0.0.0", "x");             // a file, not a folder
  fs::create_directories(f / "4.0.0.0" / "App");  // the main program is a folder
  Schreibe(f / "5.0.0.0" / "App.exe", "x");        // the Windows name on Linux

  EXPECT_EQ(ablage.Installiert(), (std::vector<std::string>{"1.2.0.0", "1.9.0.0", "1.10.0.0"}));
  EXPECT_EQ(Ablage(Vorgaben(tmp.Pfad(), "win-x64")).Installiert(), std::vector<std::string>{"5.0.0.0"});
}

TEST(Ablage, StartprogrammAusDerFassungOderVomFestenOrt) {
  TempOrdner tmp;
  AblageVorgaben v = Vorgaben(tmp.Pfad());
  const Ablage ablage(v);
  Schreibe(ablage.Fassungsordner("1.0.0.0") / "App", "x");
  Schreibe(tmp / "App", "x");  // not a fixed place for this store
  Schreibe(tmp / "fassungen" / "x" / "App", "x");

  EXPECT_EQ(ablage.Startprogramm("1.0.0.0"), ablage.Fassungsordner("1.0.0.0") / "App");
  EXPECT_FALSE(ablage.Startprogramm("2.0.0.0"));
  EXPECT_FALSE(ablage.Startprogramm(std::nullopt));
  // A version text from a damaged state file never reaches outside its folder.
  EXPECT_FALSE(ablage.Startprogramm("x"));
  // This text would resolve to "fassungen/x/App", which was written above, so the refusal must
  // come from checking the version text and not from a missing file.
  EXPECT_FALSE(ablage.Startprogramm("1.0.0.0/../../fassungen/x"));

  // With the main program among the fixed places, the copy in the store's root is the answer
  // whatever version is asked for, even one not installed or none.
  v.FesteOrte = {"Hilfe", "App"};
  const Ablage fest(v);
  for (const std::optional<std::string>& fassung : {std::optional<std::string>{"1.0.0.0"},
                                                    std::optional<std::string>{"9.0.0.0"},
                                                    std::optional<std::string>{}})
    EXPECT_EQ(fest.Startprogramm(fassung), tmp / "App");
  fs::remove(tmp / "App");
  EXPECT_FALSE(fest.Startprogramm("1.0.0.0"));

  v.FesteOrte = {"app"};  // exact names only
  EXPECT_EQ(Ablage(v).Startprogramm("1.0.0.0"), ablage.Fassungsordner("1.0.0.0") / "App");
}

TEST(Ablage, LiesStandAusDerDatei) {
  TempOrdner tmp;
  const Ablage ablage(Vorgaben(tmp.Pfad()));
  struct Fall {
    std::string inhalt;
    std::optional<std::string> aktiv;  // nothing: the empty state itself
  };
  // The text is 19 bytes long, so padding with StandHoechstens - 19 spaces meets the limit exactly
  // and is read. One space more gives the empty state, although the JSON itself is still valid.
  const std::string gross = R"({"aktiv":"1.0.0.0"})";
  const std::vector<Fall> faelle = {
      {"\xEF\xBB\xBF{\"aktiv\":\"1.0.0.0\"}", "1.0.0.0"},
      {R"({"aktiv":"1.0.0.0","probe":{"abstuerze":"2"}})", "1.0.0.0"},
      {"", std::nullopt},
      {"  \n", std::nullopt},
      {"{\"aktiv\":", std::nullopt},
      {R"({"aktiv":5})", std::nullopt},
      {gross + std::string(Ablage::StandHoechstens - gross.size(), ' '), "1.0.0.0"},
      {gross + std::string(Ablage::StandHoechstens - gross.size() + 1, ' '), std::nullopt},
  };
  for (const Fall& fall : faelle) {
    Schreibe(ablage.StandDatei(), fall.inhalt);
    const StandZeiger stand = ablage.LiesStand();
    if (fall.aktiv)
      EXPECT_EQ(stand->Aktiv, fall.aktiv) << fall.inhalt.substr(0, 60);
    else
      EXPECT_EQ(stand, Stand::Leer()) << fall.inhalt.substr(0, 60);
    EXPECT_EQ(Lies(ablage.StandDatei()), fall.inhalt);  // reading never repairs the file
  }
}

TEST(Ablage, UnlesbareStanddateiIstDerLeereStand) {
  TempOrdner tmp;
  const Ablage ablage(Vorgaben(tmp.Pfad()));
  // A folder at the file's path exists but cannot be read as a file; LiesStand must answer with
  // the empty state here too.
  fs::create_directories(ablage.StandDatei());
  EXPECT_EQ(ablage.LiesStand(), Stand::Leer());
}

TEST(Ablage, SchreibeStandErsetztDieDateiGanz) {
  TempOrdner tmp;
  const Ablage ablage(Vorgaben(tmp.Pfad()));
  const StandZeiger erster = Stand::Neu({.Aktiv = "1.0.0.0", .Gesperrt = {"0.9.0.0"}});
  const StandZeiger zweiter = Stand::Neu({.Aktiv = "2.0.0.0", .Vorher = "1.0.0.0"});
  ablage.SchreibeStand(erster);
  // Imitates what an interrupted write leaves behind, named with a process number and eight hex
  // digits. The next write is expected to remove it.
  const fs::path rest = tmp / ("stand.json.neu-" + std::to_string(test::BeendeterProzess()) + "-0badc0de");
  Schreibe(rest, "Reste eines abgebrochenen Schreibens");
  ablage.SchreibeStand(zweiter);

  EXPECT_EQ(Lies(ablage.StandDatei()), Stand::ZuJson(*zweiter));
  EXPECT_FALSE(fs::exists(rest));
  EXPECT_EQ(*ablage.LiesStand(), *zweiter);
}

TEST(Ablage, MisslungenesSchreibenLaesstDenAltenStand) {
  TempOrdner tmp;
  const Ablage ablage(Vorgaben(tmp.Pfad()));
  ablage.SchreibeStand(Stand::Neu({.Aktiv = "1.0.0.0"}));
  const std::string alt = Lies(ablage.StandDatei());

  // The store takes no new file: a user without the right to write to it (POSIX), or
  // another program that holds "stand.json" without letting it be replaced (Windows).
  const auto schreibe = [&] {
    // The numbers keep the outcomes apart: 10 for an input/output or access error, 11 for another
    // Fehler, 0 for a write that went through.
    try {
      ablage.SchreibeStand(Stand::Neu({.Aktiv = "2.0.0.0"}));
    } catch (const Fehler& f) {
      return f.IstEinAusgabeOderZugriff() ? 10 : 11;
    }
    return 0;
  };
  EXPECT_EQ(test::MitGesperrterDatei(ablage.StandDatei(), schreibe), 10) << "writing over a blocked state succeeded";
  EXPECT_EQ(Lies(ablage.StandDatei()), alt);
  EXPECT_EQ(ablage.LiesStand()->Aktiv, "1.0.0.0");
  // One entry, "stand.json" itself: a failed write must not leave its temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.Pfad()), fs::directory_iterator()), 1);
}

TEST(Ablage, SchreibeStandOhneStandIstEinProgrammierfehler) {
  TempOrdner tmp;
  const Ablage ablage(Vorgaben(tmp / "ablage"));
  try {
    ablage.SchreibeStand(nullptr);
    FAIL();
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Argument);
    // The message ends with the name of the offending parameter, "s".
    EXPECT_TRUE(std::string_view(f.what()).ends_with(": s")) << f.what();
  }
  // The argument is checked before anything touches the disk, so not even the store's folder
  // appears.
  EXPECT_FALSE(fs::exists(tmp / "ablage"));
}

}  // namespace
}  // namespace velmar::aktualisierung
