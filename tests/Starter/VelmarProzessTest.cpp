// The built launcher as a process: messages on the error stream and in
// "starter.log", exit codes, and the log's exact bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Global.Paketvertrag/Namen.h"
#include "Nutzer.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Plattform/Unterprozess.h"
#include "Starterhilfe.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::test {
namespace {

constexpr std::string_view Aufruf =
    "velmar --einrichten | --installiere <produkt> [--desktop] | --starte <produkt> | --entferne <produkt> | "
    "velmar://starte/<produkt>";
constexpr long DreiStunden = 3 * 3600;

// A fresh user for every run (Nutzer.h), in a time zone three hours east of UTC, so
// a UTC time stamp shows as wrong.
class VelmarProzess : public testing::Test {
 protected:
  Lauf Starte(const std::vector<std::string>& argumente, const std::filesystem::path& programm = GebauterStarter()) {
    return nutzer_.FuehreGetrennt(programm, argumente);
  }

  Nutzer nutzer_{{.Umgebung = {{"TZ", "XYZ-3"}}}};
};

struct Fall {
  std::vector<std::string> argumente;
  std::string meldung;
  int exitcode;
  bool protokolliert;
};

void PrintTo(const Fall& fall, std::ostream* aus) { *aus << Zeige(fall.argumente); }

class VelmarFehlerfaelle : public VelmarProzess, public testing::WithParamInterface<Fall> {};

TEST_P(VelmarFehlerfaelle, MeldungExitcodeUndProtokoll) {
  Fall fall = GetParam();
  // A relative source lies in the launcher's working folder, this test's.
  if (const auto stelle = fall.meldung.find("{arbeitsordner}"); stelle != std::string::npos)
    fall.meldung.replace(stelle, 15, dateien::Utf8(std::filesystem::current_path() / ""));
  const std::time_t vorher = Jetzt();
  const Lauf lauf = Starte(fall.argumente);
  const std::time_t nachher = Jetzt();

  EXPECT_EQ(lauf.Exitcode, fall.exitcode);
  EXPECT_EQ(lauf.Fehlerausgabe, fall.meldung + "\n");
  EXPECT_EQ(lauf.Ausgabe, "");
  if (!fall.protokolliert) {
    EXPECT_FALSE(std::filesystem::exists(nutzer_.Protokoll()));
    return;
  }
  const std::string inhalt = Lies(nutzer_.Protokoll());
  const auto eintraege = LiesProtokoll(inhalt);
  ASSERT_EQ(eintraege.size(), 1u) << inhalt;
  EXPECT_EQ(eintraege[0].Text, fall.meldung);
  EXPECT_GE(eintraege[0].Zeit, Uhrzeit(vorher, DreiStunden));
  EXPECT_LE(eintraege[0].Zeit, Uhrzeit(nachher, DreiStunden));
  EXPECT_EQ(inhalt, "\xEF\xBB\xBF" + eintraege[0].Zeit + " " + fall.meldung + "\r\n");
}

const std::string Nix = "Unbekanntes Produkt „nix“. Der Starter kennt: studio.";
INSTANTIATE_TEST_SUITE_P(
    Zeilen, VelmarFehlerfaelle,
    testing::Values(
        Fall{{"velmar://starte/studio", "x"}, "Link abgelehnt: velmar://starte/studio (weitere Argumente)", 2, true},
        Fall{{"velmar://oeffne/studio"}, "Link abgelehnt: velmar://oeffne/studio", 2, true},
        Fall{{"velmar://starte/nix"}, "Link abgelehnt: velmar://starte/nix", 2, true},
        Fall{{"VELMAR:"}, "Link abgelehnt: VELMAR:", 2, true},
        Fall{{"--starte", "studio", "--installiere", "x"}, "--starte verträgt keinen anderen Befehl.", 2, true},
        Fall{{}, std::string(Aufruf), 2, false},
        Fall{{"velmar"}, std::string(Aufruf), 2, false},
        Fall{{"--starte"}, std::string(Aufruf), 2, false},
        Fall{{"--starte", "nix"}, Nix, 2, true},
        Fall{{"--installiere", "nix"}, Nix, 1, true},
        Fall{{"--entferne", "nix"}, Nix, 1, true},
        // A source folder that is not there: nothing to install from.
        Fall{{"--installiere", "studio", "--quelle", "gibt-es-nicht", "--desktop"},
             "Die Quelle ist nicht erreichbar: „{arbeitsordner}gibt-es-nicht“: kein Ordner.", 1, true},
        // A source the launcher refuses ends it before anything is written or remembered.
        Fall{{"--installiere", "studio", "--quelle", "http://example.com/"}, "Nur https (http nur lokal).", 70, false},
        // Removing what was never installed skips everything and succeeds.
        Fall{{"--entferne", "studio"}, "Velmar Studio entfernt.", 0, true}));

TEST_F(VelmarProzess, ProtokollWirdNurAngehaengt) {
  Starte({"velmar://starte/Studio"});
  const std::string erstes = Lies(nutzer_.Protokoll());
  Starte({"--installiere", "nix"});
  const std::string beide = Lies(nutzer_.Protokoll());

  ASSERT_TRUE(beide.starts_with(erstes));
  const auto eintraege = LiesProtokoll(beide);
  ASSERT_EQ(eintraege.size(), 2u) << beide;
  EXPECT_EQ(eintraege[0].Text, "Link abgelehnt: velmar://starte/Studio");
  EXPECT_EQ(eintraege[1].Text, Nix);
}

TEST_F(VelmarProzess, GleichzeitigeStarterSchreibenNurGanzeEintraege) {
  Starte({"--entferne", "nix"});
  // Links too long to take: each launcher logs its own long rejection at the same moment.
  constexpr int Anzahl = 12;
  std::set<std::string> erwartet{Nix};
  std::vector<system::Unterprozess> starter;
  for (int i = 0; i < Anzahl; ++i) {
    const std::string link = "velmar://" + std::to_string(i) + std::string(4000, static_cast<char>('a' + i));
    erwartet.insert("Link abgelehnt: " + link);
    starter.push_back(nutzer_.Starte({link}));
  }
  for (auto& prozess : starter) {
    ASSERT_TRUE(test::WarteBis([&] { return !prozess.Laeuft(); }));
    EXPECT_EQ(prozess.Exitcode(), 2);
  }
  const auto eintraege = LiesProtokoll(Lies(nutzer_.Protokoll()));
  std::set<std::string> gesehen;
  for (const auto& eintrag : eintraege) {
    EXPECT_EQ(erwartet.count(eintrag.Text), 1u) << eintrag.Text.substr(0, 40);
    EXPECT_TRUE(gesehen.insert(eintrag.Text).second) << eintrag.Text.substr(0, 40);
  }
  // Appending takes no lock that could keep another launcher out: nothing is dropped.
  EXPECT_EQ(eintraege.size(), erwartet.size());
}

TEST_F(VelmarProzess, DoppelklickNurUnterDemNamenEinesProdukts) {
  // A downloaded copy that the browser renamed still names the product. Its
  // source (remembered before) offers nothing for this system.
  const auto kopie = nutzer_.Herunterladen("velmar-studio (2).exe");
  const auto basis = nutzer_.Basis();
  std::filesystem::create_directories(nutzer_.Heim() / "leer");
  Schreibe(basis / "produkte" / "studio" / "quelle.txt", dateien::Utf8(nutzer_.Heim() / "leer"));
  const Lauf lauf = Starte({}, kopie);

  const std::string keine = "Die Quelle nennt keine Fassung für " + aktualisierung::Rid::Eigene() + ".";
  EXPECT_EQ(lauf.Exitcode, 1);
  std::vector<std::string> texte;
  for (const auto& eintrag : LiesProtokoll(Lies(nutzer_.Protokoll()))) texte.push_back(eintrag.Text);
  EXPECT_EQ(texte, (std::vector<std::string>{"Eingerichtet in " + dateien::Utf8(basis) + ".", keine}));
  // The launcher is set up all the same, and nothing of the product is.
  EXPECT_TRUE(Lies(basis / GebauterStarter().filename()) == Lies(GebauterStarter()))
      << "the set-up launcher is not the built one";
  EXPECT_FALSE(std::filesystem::exists(basis / "produkte" / "studio" / "stand.json"));
  const auto desktop = system::Bekannt(system::BekannterOrdner::Desktop).value_or(nutzer_.Desktop());
  EXPECT_FALSE(std::filesystem::exists(desktop / "Velmar Studio.lnk"));
  EXPECT_FALSE(std::filesystem::exists(nutzer_.Desktop()));

  // With arguments the same copy reads its command line.
  EXPECT_EQ(Starte({"--starte", "nix"}, kopie).Exitcode, 2);
}

}  // namespace
}  // namespace velmar::test
