// An intake killed at any moment leaves the store sound. The intakes run in processes
// of their own (tests/Aufnahmeprobe) that are killed (SIGKILL, TerminateProcess) after
// a random delay, spread over the whole length of an intake.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/Global.Aktualisierung/Aufnahmehilfe.h"
#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Paketaufnahme.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Testprodukt.h"
#include "Testhilfe/Zip.h"
#include "tests/Global.Aktualisierung/Vorgaben.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::Vorgaben;

// Under Wine every start of a program costs a good part of a second, and the tests run
// side by side: fewer kills there keep the run within its time.
constexpr int Toetungen = system::AufWindows ? 16 : 50;

// Some hundred files, half of them compressible, as a product has them.
std::vector<test::Quelldatei> Dateien() {
  std::mt19937 zufall(42);
  std::vector<test::Quelldatei> dateien{{"App", "programm"}};
  for (int i = 0; i < 200; ++i) {
    std::string inhalt(4096 + zufall() % 40000, 'x');
    if (i % 2 == 0) {
      for (char& c : inhalt) c = static_cast<char>(zufall());
    } else {
      for (std::size_t j = 0; j < inhalt.size(); j += 64) inhalt[j] = static_cast<char>('a' + i % 26);
    }
    dateien.push_back({"ordner" + std::to_string(i % 7) + "/datei" + std::to_string(i), std::move(inhalt)});
  }
  return dateien;
}

struct Auftrag {
  std::string name;
  std::function<Fehlermeldung(const Ablage&)> aufnehmen;
  std::string fassung;
  std::vector<std::string> probe;  // the same intake's arguments for aufnahmeprobe, after the store
  std::map<std::string, std::string> erwartet;  // the complete version folder
};

// Runs the intake in a process of its own; killed after `verzoegerung` (a moment
// drawn at random on purpose: the kill may land anywhere) unless it ended before.
// The exit status of a process that ended by itself (0: taken in).
int ImKind(const Auftrag& auftrag, const Ablage& ablage, std::chrono::microseconds verzoegerung) {
  std::vector<std::string> argumente = {test::Testprogramm("aufnahmeprobe").string(), dateien::Utf8(ablage.Ort())};
  argumente.insert(argumente.end(), auftrag.probe.begin(), auftrag.probe.end());
  test::Kind kind(test::Aufruf{.argumente = argumente});
  if (verzoegerung.count() >= 0) {
    std::this_thread::sleep_for(verzoegerung);
    kind.Toete();
  }
  const test::Kind::Ende ende = kind.Warte();
  if (verzoegerung.count() < 0 && ende.code != 0) ADD_FAILURE() << auftrag.name << ": " << ende.ausgabe;
  return ende.code;
}

std::vector<std::string> Teilordner(const Ablage& ablage) {
  std::vector<std::string> teil;
  for (const auto& eintrag : fs::directory_iterator(ablage.Fassungen()))
    if (eintrag.path().extension() == ".teil") teil.push_back(eintrag.path().filename().string());
  return teil;
}

TEST(AufnahmeAbbruch, NachJedemSigkillIstDieAblageHeil) {
  test::TempOrdner tmp;
  const std::vector<test::Quelldatei> dateien = Dateien();

  std::vector<test::Zipeintrag> eintraege;
  for (const test::Quelldatei& d : dateien) eintraege.push_back({.name = "app/" + d.pfad, .inhalt = d.inhalt});
  const fs::path archiv = tmp / "archiv.zip";
  test::BaueZip(archiv, eintraege);
  const FassungsAuftrag archivauftrag = test::Archivauftrag("1.0.0.0", archiv);
  test::Quellordner quelle(tmp / "quelle");
  const test::Quellordner::Veroeffentlicht einzeln = quelle.Veroeffentliche("2.0.0.0", dateien);

  std::vector<Auftrag> auftraege = {
      {"Archiv", [&](const Ablage& a) { return a.AufnehmenAsync(archiv, archivauftrag, {}); }, "1.0.0.0",
       {"archiv", dateien::Utf8(archiv), "1.0.0.0", archivauftrag.Sha256}, {}},
      {"Einzeln",
       [&](const Ablage& a) {
         return Paketaufnahme(a).AufnehmenEinzelnAsync(einzeln.paket, einzeln.auftrag, quelle.Holer(), {});
       },
       "2.0.0.0",
       {"einzeln", dateien::Utf8(einzeln.paket), "2.0.0.0", einzeln.auftrag.Sha256, dateien::Utf8(quelle.Ordner())},
       {}},
  };
  // What a complete version looks like, from an undisturbed intake elsewhere.
  for (Auftrag& auftrag : auftraege) {
    const Ablage vorbild(Vorgaben(tmp / "vorbild"));
    ASSERT_EQ(auftrag.aufnehmen(vorbild), Fehlermeldung()) << auftrag.name;
    auftrag.erwartet = test::Baum(vorbild.Fassungsordner(auftrag.fassung));
  }

  // The store: another version and a state that must survive every kill untouched.
  const Ablage ablage(Vorgaben(tmp / "ablage"));
  test::Schreibe(tmp / "alt" / "App", "alt");
  test::FuehreOderWirf({"zip", "-q", "../alt.zip", "App"}, tmp / "alt");
  ASSERT_EQ(ablage.AufnehmenAsync(tmp / "alt.zip", test::Archivauftrag("0.9.0.0", tmp / "alt.zip"), {}),
            Fehlermeldung());
  ablage.SchreibeStand(Stand::Neu({.Aktiv = "0.9.0.0", .Gesperrt = {"0.8.0.0"}}));
  const auto andere = test::Baum(ablage.Fassungsordner("0.9.0.0"));
  const std::string stand = test::Lies(ablage.StandDatei());

  // How long one intake takes in a child, so that the kills fall all over it (the
  // quickest of a few runs: a busy machine only makes later intakes longer).
  std::vector<Clock::duration> dauer;
  for (const Auftrag& auftrag : auftraege) {
    dauer.push_back(Clock::duration::max());
    for (int lauf = 0; lauf < 3; ++lauf) {
      const auto anfang = Clock::now();
      ASSERT_EQ(ImKind(auftrag, ablage, std::chrono::microseconds(-1)), 0) << auftrag.name;
      dauer.back() = std::min(dauer.back(), Clock::now() - anfang);
    }
  }

  std::mt19937 zufall(20250301);
  int neuAbwesend = 0, neuVollstaendig = 0;
  for (int i = 0; i < Toetungen; ++i) {
    const Auftrag& auftrag = auftraege[i % 2];
    SCOPED_TRACE(auftrag.name + " #" + std::to_string(i));
    const fs::path ziel = ablage.Fassungsordner(auftrag.fassung);
    // Half the kills hit a first intake, half one that replaces a complete copy.
    const bool neu = i % 4 < 2;
    if (neu) fs::remove_all(ziel);

    // A little beyond the whole length, so that some kills find the intake finished.
    const auto spanne = std::chrono::duration_cast<std::chrono::microseconds>(dauer[i % 2] * 11 / 10).count();
    ImKind(auftrag, ablage, std::chrono::microseconds(std::uniform_int_distribution<long>(0, spanne)(zufall)));

    if (fs::exists(ziel)) {
      const auto baum = test::Baum(ziel);
      EXPECT_TRUE(baum == auftrag.erwartet) << "halbe Fassung: " << baum.size() << " von " << auftrag.erwartet.size();
      neuVollstaendig += neu;
    } else {
      neuAbwesend += neu;
    }
    EXPECT_EQ(test::Lies(ablage.StandDatei()), stand);
    EXPECT_EQ(*ablage.LiesStand(), *Stand::AusJson(stand));
    EXPECT_TRUE(test::Baum(ablage.Fassungsordner("0.9.0.0")) == andere);

    ASSERT_EQ(auftrag.aufnehmen(ablage), Fehlermeldung());
    EXPECT_TRUE(test::Baum(ziel) == auftrag.erwartet);
    EXPECT_EQ(Teilordner(ablage), std::vector<std::string>{});
  }
  // The kills did interrupt intakes (how many fell after the final move is left to chance).
  EXPECT_GT(neuAbwesend, 0);
  std::printf("Neue Aufnahmen: %d vor, %d nach dem Einsetzen getötet\n", neuAbwesend, neuVollstaendig);
}

}  // namespace
}  // namespace velmar::aktualisierung
