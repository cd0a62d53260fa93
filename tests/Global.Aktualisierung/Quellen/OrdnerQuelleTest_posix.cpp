// A folder source meets FIFOs, missing read rights and a share that hangs or fails
// part-way (a FUSE file system of the test's own) only on a POSIX system here.
#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "tests/Global.Aktualisierung/Quellbaum.h"
#include "Plattform/Fehler.h"
#include "Plattform/Lesewache.h"
#include "Plattform/Sha256.h"
#include "Testhilfe/AndererNutzer.h"
#include "Testhilfe/Dateisystem.h"
#include "Testhilfe/Klemmlaufwerk.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using velmar::test::TempOrdner;

TEST(OrdnerQuellePosix, EineFifoWirdNieGelesen) {
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> faelle = {
      {"ziel.json ist eine FIFO",
       [](const fs::path& q) {
         fs::create_directories(q);
         velmar::test::ErstelleFifo(q / "ziel.json");
       }},
      {"Auftrag ist eine FIFO",
       [](const fs::path& q) {
         test::LegeQuelleAn(q, "1.2.3.4", "win-x64");
         velmar::test::ErstelleFifo(q / "fassungen/1.2.3.4/linux-x64.json");
       }},
  };
  for (const auto& [name, lege] : faelle) {
    SCOPED_TRACE(name);
    TempOrdner t;
    lege(t / "q");
    EXPECT_EQ(OrdnerQuelle(t / "q").ZielAsync("linux-x64", {}), (Zielantwort{std::nullopt, true}));
  }

  TempOrdner t;
  velmar::test::ErstelleFifo(t / "fifo");
  EXPECT_FALSE(OrdnerQuelle(t.Pfad()).HolenAsync("fifo", t / "ziel", std::nullopt, {}));
  EXPECT_FALSE(fs::exists(t / "ziel"));
}

TEST(OrdnerQuellePosix, OhneLeserechtIstDieQuelleNichtErreicht) {
  TempOrdner wurzel;
  // Searchable for everyone, so that only the modes below decide.
  fs::permissions(wurzel.Pfad(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const fs::path datei = wurzel / "datei";
  const fs::path verschlossen = wurzel / "verschlossen";
  test::LegeQuelleAn(datei, "1.2.3.4", "linux-x64");
  test::LegeQuelleAn(verschlossen, "1.2.3.4", "linux-x64");
  fs::permissions(datei, fs::perms(0755));
  fs::permissions(datei / "ziel.json", fs::perms::none);
  fs::permissions(verschlossen, fs::perms::owner_all);

  for (const fs::path& ordner : {datei, verschlossen}) {
    SCOPED_TRACE(ordner.filename());
    const int ergebnis = velmar::test::AlsGewoehnlicherNutzer([&] {
      const Zielantwort antwort = OrdnerQuelle(ordner).ZielAsync("linux-x64", {});
      return antwort == Zielantwort{std::nullopt, false} ? 0 : 1;
    });
    EXPECT_EQ(ergebnis, 0);
  }
}

// A source folder whose files can be moved onto a share that hangs: each such file
// becomes a link to a file of the share with the same bytes.
class Freigabe : public ::testing::Test {
 protected:
  void SetUp() override {
    laufwerk_ = velmar::test::Klemmlaufwerk::Neu(t_ / "netz");
    if (!laufwerk_) GTEST_SKIP() << "kein FUSE hier (root und /dev/fuse nötig)";
    test::LegeQuelleAn(quelle_, "1.2.3.4", "linux-x64");
    velmar::test::Schreibe(quelle_ / "dateien/datei", Inhalt);
  }
  void TearDown() override {
    if (!laufwerk_) return;
    // What a stall left behind ends once the share answers, and frees its worker.
    laufwerk_->Loese();
    EXPECT_TRUE(velmar::test::WarteBis([] { return dateien::Lesewache::Zurueckgelassen() == 0; }));
  }

  // The file of the source now lies on the share; its reads hang from byte `ab` on.
  std::string AufDieFreigabe(const std::string& relativ, std::optional<std::uint64_t> ab = 0) {
    return laufwerk_->Verlege(quelle_ / relativ, ab);
  }

  OrdnerQuelle Quelle(std::chrono::milliseconds stillstand) const {
    return OrdnerQuelle(quelle_, {.Stillstand = stillstand, .Versuche = 1, .Pause = 1ms});
  }

  static inline const std::string Inhalt = [] {
    std::string inhalt(700'000, '\0');
    for (std::size_t i = 0; i < inhalt.size(); ++i) inhalt[i] = static_cast<char>(i * 7 + i / 997);
    return inhalt;
  }();

  TempOrdner t_;
  const fs::path quelle_ = t_ / "q";
  std::unique_ptr<velmar::test::Klemmlaufwerk> laufwerk_;
};

TEST_F(Freigabe, EinLesenOhneAntwortEndetNachDerStillstandszeit) {
  // Well above what a busy machine's local reads take, which the same limit holds.
  constexpr auto Stillstand = 300ms;
  for (const char* relativ : {"ziel.json", "fassungen/1.2.3.4/linux-x64.json"}) {
    SCOPED_TRACE(relativ);
    AufDieFreigabe(relativ);
    const Zielantwort antwort = Quelle(Stillstand).ZielAsync("linux-x64", {});
    EXPECT_EQ(antwort, (Zielantwort{std::nullopt, false}));
    EXPECT_TRUE(antwort.Stillstand);
    EXPECT_NE(antwort.Ursache.find("keine Antwort"), std::string::npos) << antwort.Ursache;
    laufwerk_->Loese();
  }

  // A single file, at every try; the package read where it lies.
  AufDieFreigabe("dateien/datei", 300'000);
  const Holergebnis geholt = Quelle(Stillstand).HoleAsync("dateien/datei", t_ / "ziel", {}, {});
  EXPECT_EQ(geholt.Ausgang, Holausgang::Stillstand);
  AufDieFreigabe("fassungen/1.2.3.4/paket.zip");
  std::optional<Paketdatei> paket = Quelle(Stillstand).OeffneVorOrt("fassungen/1.2.3.4/paket.zip", 1 << 20, {});
  ASSERT_TRUE(paket);
  char puffer[4];
  EXPECT_THROW(paket->Datei().LiesAn(0, puffer, sizeof puffer, paket->Pfad()), Fehler);
  EXPECT_TRUE(paket->Datei().Stillgestanden());
}

TEST_F(Freigabe, EinAbbruchEndetDasWartenSofort) {
  // Without the cancellation none of them would end within the hour.
  const OrdnerQuelle quelle = Quelle(1h);
  struct Fall {
    const char* relativ;
    std::uint64_t ab;
    std::function<void(std::stop_token)> lauf;
  };
  const std::vector<Fall> faelle = {
      {"ziel.json", 0, [&](std::stop_token stop) { OrdnerQuelle(quelle).ZielAsync("linux-x64", stop); }},
      {"dateien/datei", 300'000,
       [&](std::stop_token stop) { OrdnerQuelle(quelle).HoleAsync("dateien/datei", t_ / "ziel", {}, stop); }},
      {"fassungen/1.2.3.4/paket.zip", 0,
       [&](std::stop_token stop) {
         std::optional<Paketdatei> paket = OrdnerQuelle(quelle).OeffneVorOrt("fassungen/1.2.3.4/paket.zip", 1 << 20, stop);
         ASSERT_TRUE(paket);
         char puffer[4];
         paket->Datei().LiesAn(0, puffer, sizeof puffer, paket->Pfad());
       }},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.relativ);
    AufDieFreigabe(fall.relativ, fall.ab);
    std::stop_source abbruch;
    auto ende = std::async(std::launch::async, [&] { fall.lauf(abbruch.get_token()); });
    ASSERT_TRUE(laufwerk_->WarteAufGehaltenes());
    abbruch.request_stop();
    ASSERT_EQ(ende.wait_for(60s), std::future_status::ready);
    try {
      ende.get();
      ADD_FAILURE() << "nicht abgebrochen";
    } catch (const Fehler& fehler) {
      EXPECT_EQ(fehler.Art(), Fehlerart::Abbruch) << fehler.what();
    }
    laufwerk_->Loese();
  }
}

// A copy that breaks part-way is tried again and continues from the bytes it has,
// reading no byte twice; a file that changed meanwhile is copied anew.
TEST_F(Freigabe, EineAbgebrocheneKopieSetztFort) {
  struct Fall {
    const char* name;
    bool kurz;
    bool geaendert;
  };
  for (const Fall& fall : {Fall{"Lesefehler", false, false}, Fall{"zu frühes Ende", true, false},
                           Fall{"Datei geändert", false, true}}) {
    SCOPED_TRACE(fall.name);
    const std::string name = AufDieFreigabe("dateien/datei", std::nullopt);
    laufwerk_->StoereEinmal(name, 300'000, fall.kurz);
    std::string neu = Inhalt;
    neu[10] ^= 0x5a;
    Holweise weise;
    weise.Pruefsumme = true;
    bool geaendert = false;
    weise.Fortschritt = [&](std::uint64_t fertig, std::uint64_t) {
      // Rewritten in place with its size kept, before the read that fails.
      if (fall.geaendert && !geaendert && fertig > 0) laufwerk_->Lege(name, neu);
      geaendert = geaendert || fertig > 0;
    };
    const Holergebnis geholt = Quelle(1h).HoleAsync("dateien/datei", t_ / "ziel", weise, {});
    ASSERT_TRUE(geholt.Geholt());
    const std::string& erwartet = fall.geaendert ? neu : Inhalt;
    EXPECT_TRUE(velmar::test::Lies(t_ / "ziel") == erwartet);
    EXPECT_EQ(geholt.Sha256, Sha256::VonDatei(t_ / "ziel"));
    if (!fall.geaendert) {
      EXPECT_EQ(laufwerk_->Geliefert(name), Inhalt.size());
    }
  }

  // A copy that breaks at every try ends as failed, leaving its bytes to the caller.
  laufwerk_->StoereEinmal(AufDieFreigabe("dateien/datei", std::nullopt), 0);
  OrdnerQuelle einmal(quelle_, {.Stillstand = 1h, .Versuche = 0, .Pause = 1ms});
  EXPECT_EQ(einmal.HoleAsync("dateien/datei", t_ / "ziel", {}, {}).Ausgang, Holausgang::Gescheitert);
}

}  // namespace
}  // namespace velmar::aktualisierung
