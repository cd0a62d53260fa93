// The store's long operations tried at every call that changes the disk: intake in
// archive mode and file by file, and the switch that follows (activation of a program
// at a fixed place, the new state, clean-up of leftovers and surplus versions). Each
// runs in a process of its own (tests/Aufnahmeprobe), crashed or failed at call k by
// the fault seam; the store must keep the promise of Testhilfe/Zustandsbild.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Plattform/Fehlernaht.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/Stellenlauf.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Testprodukt.h"
#include "Testhilfe/Zip.h"
#include "tests/Global.Aktualisierung/Aufnahmehilfe.h"
#include "tests/Global.Aktualisierung/Vorgaben.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;

// Under Wine every start of a program costs a good part of a second.
const test::Stellenwahl Wahl{
    .alleBis = system::AufWindows ? 6u : 20u, .stichproben = system::AufWindows ? 6u : 10u, .saat = 16, .mitFehlern = true};

std::vector<test::Quelldatei> Dateien(const std::string& fassung, int anzahl) {
  std::vector<test::Quelldatei> dateien{{"App", "programm " + fassung}};
  for (int i = 0; i < anzahl; ++i)
    dateien.push_back({"ordner" + std::to_string(i % 3) + "/datei" + std::to_string(i),
                       // Half of them the same in every version: a file-by-file intake copies those.
                       i % 2 == 0 ? "gleich " + std::to_string(i) : fassung + " " + std::to_string(i)});
  return dateien;
}

void BaueArchiv(const fs::path& ziel, const std::vector<test::Quelldatei>& dateien) {
  std::vector<test::Zipeintrag> eintraege;
  for (const test::Quelldatei& d : dateien) eintraege.push_back({.name = "app/" + d.pfad, .inhalt = d.inhalt});
  test::BaueZip(ziel, eintraege);
}

class StellenlaufAblage : public testing::Test {
 protected:
  void SetUp() override {
    if (!fehlernaht::Eingebaut()) GTEST_SKIP() << "Ohne Fehlernaht gebaut.";
    // The old state: three versions, one of them active, a leftover work folder, and
    // beside the store another product that nothing may touch.
    const Ablage vorlage(test::Vorgaben(Vorlage()));
    for (const std::string fassung : {"0.7.0.0", "0.8.0.0", "0.9.0.0"}) {
      const fs::path paket = tmp_ / ("alt-" + fassung + ".zip");
      BaueArchiv(paket, Dateien(fassung, 4));
      ASSERT_EQ(vorlage.AufnehmenAsync(paket, test::Archivauftrag(fassung, paket), {}), std::nullopt);
    }
    vorlage.SchreibeStand(Stand::Neu({.Aktiv = "0.9.0.0", .Vorher = "0.8.0.0"}));
    test::Schreibe(vorlage.Programm("App"), "programm 0.9.0.0");
    test::Schreibe(vorlage.Fassungen() / "0.5.0.0.teil" / "flach" / "App", "rest");
    test::Schreibe(tmp_ / "vorlage-andere" / "stand.json", "{\"aktiv\": \"3.0.0.0\"}");
  }

  fs::path Vorlage() const { return tmp_ / "vorlage"; }
  fs::path Ort() const { return tmp_ / "ablage"; }

  test::Stellenlauf Lauf(std::string name, std::vector<std::string> argumente) const {
    test::Stellenlauf lauf;
    lauf.name = std::move(name);
    lauf.bild = {.ordner = {Ort(), tmp_ / "andere"}, .ablagen = {{Ort(), "App"}}};
    lauf.vorbereiten = [this] {
      for (const auto& [von, nach] : {std::pair{Vorlage(), Ort()}, {tmp_ / "vorlage-andere", tmp_ / "andere"}}) {
        test::EntferneAlles(nach);
        fs::copy(von, nach, fs::copy_options::recursive);
      }
    };
    argumente.insert(argumente.begin(), {test::Testprogramm("aufnahmeprobe").string(), dateien::Utf8(Ort())});
    lauf.ausfuehren = [argumente](const fehlernaht::Auftrag& auftrag) {
      test::Aufruf aufruf{.argumente = argumente};
      for (const auto& [variable, wert] : fehlernaht::Umgebung(auftrag)) aufruf.umgebung.push_back(variable + "=" + wert);
      test::Kind kind(aufruf);
      const test::Kind::Ende ende = kind.Warte();
      return test::Laufende{.code = ende.code, .ausgabe = ende.ausgabe};
    };
    return lauf;
  }

  test::TempOrdner tmp_;
};

TEST_F(StellenlaufAblage, AufnahmeImArchiv) {
  const fs::path paket = tmp_ / "1.0.0.0.zip";
  BaueArchiv(paket, Dateien("1.0.0.0", 24));
  const FassungsAuftrag auftrag = test::Archivauftrag("1.0.0.0", paket);
  test::Stellenlauf lauf = Lauf("Aufnahme im Archiv", {"archiv", dateien::Utf8(paket), "1.0.0.0", auftrag.Sha256});
  // Removing the work folder at the end may fail: the next intake or clean-up removes it.
  lauf.darfUebergehen = [](const fehlernaht::Spureintrag& e) { return e.tat == "Entfernen" && test::IstRest(e.pfad); };
  test::Erwarte(test::Durchlaufe(lauf, Wahl));
}

TEST_F(StellenlaufAblage, AufnahmeDateiweise) {
  test::Quellordner quelle(tmp_ / "quelle");
  const auto einzeln = quelle.Veroeffentliche("2.0.0.0", Dateien("2.0.0.0", 24));
  test::Stellenlauf lauf = Lauf("Aufnahme dateiweise", {"einzeln", dateien::Utf8(einzeln.paket), "2.0.0.0",
                                                        einzeln.auftrag.Sha256, dateien::Utf8(quelle.Ordner())});
  lauf.darfUebergehen = [](const fehlernaht::Spureintrag& e) { return e.tat == "Entfernen" && test::IstRest(e.pfad); };
  test::Erwarte(test::Durchlaufe(lauf, Wahl));
}

// A version is on the disk before it gets its name, and its name after the rename: a
// flush that fails on the way fails the intake with the cause, and nothing lies under
// the version's name, in either mode.
TEST_F(StellenlaufAblage, GescheitertesFestschreibenLaesstKeineFassung) {
  const fs::path paket = tmp_ / "1.0.0.0.zip";
  BaueArchiv(paket, Dateien("1.0.0.0", 4));
  test::Quellordner quelle(tmp_ / "quelle");
  const auto einzeln = quelle.Veroeffentliche("1.0.0.0", Dateien("1.0.0.0", 4));
  const fs::path fassungen = Ort() / "fassungen";
  const std::string flach = dateien::Utf8(fassungen / "1.0.0.0.teil" / "flach");
  const std::vector<std::pair<std::string, std::vector<std::string>>> modi = {
      {"archiv", {"archiv", dateien::Utf8(paket), "1.0.0.0", test::Archivauftrag("1.0.0.0", paket).Sha256}},
      {"einzeln",
       {"einzeln", dateien::Utf8(einzeln.paket), "1.0.0.0", einzeln.auftrag.Sha256, dateien::Utf8(quelle.Ordner())}}};
  for (const auto& [modus, argumente] : modi) {
    const test::Stellenlauf lauf = Lauf(modus, argumente);
    lauf.vorbereiten();
    const fs::path spur = tmp_ / ("spur-" + modus);
    ASSERT_EQ(lauf.ausfuehren({.spur = spur}).code, 0) << modus;
    // The last flush of the work folder's content is the whole folder's (on Windows
    // that of one of its files); "fassungen" is flushed once it holds the new name.
    std::uint64_t baum = 0, ordner = 0;
    for (const fehlernaht::Spureintrag& e : fehlernaht::LiesSpur(spur)) {
      if (e.tat != "Festschreiben") continue;
      if (e.pfad.starts_with(flach)) baum = e.stelle;
      if (e.pfad == dateien::Utf8(fassungen)) ordner = e.stelle;
    }
    ASSERT_NE(baum, 0u) << modus;
    EXPECT_EQ(ordner == 0, system::AufWindows) << modus;
    for (const std::uint64_t stelle : {baum, ordner}) {
      if (stelle == 0) continue;
      SCOPED_TRACE(modus + " an Stelle " + std::to_string(stelle));
      lauf.vorbereiten();
      const test::Laufende ende = lauf.ausfuehren({.stelle = stelle, .ausgang = fehlernaht::Ausgang::EinAusgabe});
      EXPECT_EQ(ende.code, 1) << ende.ausgabe;
      EXPECT_NE(ende.ausgabe.find("Festschreiben"), std::string::npos) << ende.ausgabe;
      EXPECT_NE(ende.ausgabe.find(fehlernaht::Systemtext(fehlernaht::Ausgang::EinAusgabe)), std::string::npos)
          << ende.ausgabe;
      EXPECT_FALSE(fs::exists(fassungen / "1.0.0.0"));
      EXPECT_FALSE(fs::exists(fassungen / "1.0.0.0.teil"));
      EXPECT_EQ(Ablage(test::Vorgaben(Ort())).Installiert(), (std::vector<std::string>{"0.7.0.0", "0.8.0.0", "0.9.0.0"}));
    }
  }
}

TEST_F(StellenlaufAblage, UmschaltenUndAufraeumen) {
  const fs::path paket = tmp_ / "1.0.0.0.zip";
  BaueArchiv(paket, Dateien("1.0.0.0", 4));
  ASSERT_EQ(Ablage(test::Vorgaben(Vorlage())).AufnehmenAsync(paket, test::Archivauftrag("1.0.0.0", paket), {}),
            std::nullopt);
  test::Stellenlauf lauf = Lauf("Umschalten und Aufräumen", {"umschalten", "1.0.0.0"});
  // Clean-up leaves what it cannot remove yet to the next one.
  lauf.darfUebergehen = [this](const fehlernaht::Spureintrag& e) {
    return e.tat == "Entfernen" && e.pfad.starts_with(dateien::Utf8(Ort() / "fassungen"));
  };
  test::Erwarte(test::Durchlaufe(lauf, Wahl));
}

}  // namespace
}  // namespace velmar::aktualisierung
