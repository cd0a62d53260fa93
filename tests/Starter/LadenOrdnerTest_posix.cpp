// A folder source on a share that stops answering, met by the launcher's fetch (a
// FUSE file system of the test's own hangs the reads): the query, the package read
// where it lies and a file of file-by-file mode each end after the stall time with
// the launcher's message and leave nothing behind; a cancellation ends the fetch at once.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "Ladenfixture.h"
#include "Plattform/Fehler.h"
#include "Plattform/Lesewache.h"
#include "Testhilfe/Klemmlaufwerk.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::starter {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Produktquelle;

class LadenVonDerFreigabe : public Laden {
 protected:
  void SetUp() override {
    Laden::SetUp();
    if (IsSkipped()) return;
    laufwerk_ = test::Klemmlaufwerk::Neu(tmp_ / "netz");
    if (!laufwerk_) GTEST_SKIP() << "kein FUSE hier (root und /dev/fuse nötig)";
  }
  void TearDown() override {
    if (!laufwerk_) return;
    laufwerk_->Loese();
    EXPECT_TRUE(test::WarteBis([] { return dateien::Lesewache::Zurueckgelassen() == 0; }));
  }

  // The source's file that `welche` names: ziel.json, the package, or a file of file-by-file mode.
  fs::path Datei(const std::string& welche) const {
    if (welche == "ziel.json") return quelle_ / welche;
    if (welche == "paket") return Produktquelle::Veroeffentlicht(quelle_, "1.0.0.0");
    return fs::directory_iterator(quelle_ / "dateien")->path();
  }

  std::unique_ptr<test::Klemmlaufwerk> laufwerk_;
};

TEST_F(LadenVonDerFreigabe, EineHaengendeQuelleEndetMitDerMeldungUndLaesstNichts) {
  struct Fall {
    const char* welche;
    bool einzeln;
    std::string meldung;
  };
  const std::vector<Fall> faelle = {
      {"ziel.json", false, "Die Quelle antwortet nicht mehr."},
      {"paket", false, "Die Quelle antwortet nicht mehr."},
      {"dateien", true, "Fassung 1.0.0.0: Die Quelle antwortet nicht mehr."},
  };
  const fs::path ordner = tmp_ / "produkt";
  Produktquelle::BaueFassung(ordner, "1.0.0.0", false, 300'000);
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.welche);
    fs::remove_all(quelle_);
    if (fall.einzeln) {
      Produktquelle::VeroeffentlicheEinzeln(quelle_, ordner, "1.0.0.0");
    } else {
      Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true, false, 300'000);
    }
    // Past the first bytes: the package's check has begun when its read hangs.
    laufwerk_->Verlege(Datei(fall.welche), fall.welche == std::string("paket") ? 100'000 : 0);
    Starterumgebung umgebung = Umgebung();
    // Well above what a busy machine's local reads take, which the same limit holds.
    umgebung.Quellfristen = {.Stillstand = 300ms, .Versuche = 1, .Pause = 1ms};
    const Starterteile teile(umgebung);
    teile.quellwahl.MerkeQuelle("studio", quelle_.string());
    const auto ablage = teile.ablagen.NeueAblage(Studio());
    EXPECT_EQ(teile.lader.LadenAsync(ablage, *teile.quellwahl.Quelle(Studio()), true, {}, nullptr), fall.meldung);
    EXPECT_EQ(ablage.Installiert(), std::vector<std::string>{});
    EXPECT_EQ(Reste(ablage), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(ablage.Fassungsordner("1.0.0.0.teil")));
    EXPECT_FALSE(fs::exists(ablage.Fassungsordner("1.0.0.0")));
    laufwerk_->Loese();
  }
}

TEST_F(LadenVonDerFreigabe, EinAbbruchEndetDasLadenSofort) {
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true, false, 300'000);
  laufwerk_->Verlege(Datei("paket"), 100'000);
  Starterumgebung umgebung = Umgebung();
  // Without the cancellation the fetch would wait for the hour.
  umgebung.Quellfristen = {.Stillstand = 1h, .Versuche = 1, .Pause = 1ms};
  const Starterteile teile(umgebung);
  teile.quellwahl.MerkeQuelle("studio", quelle_.string());
  const auto ablage = teile.ablagen.NeueAblage(Studio());
  std::stop_source abbruch;
  auto ende = std::async(std::launch::async, [&] {
    return teile.lader.LadenAsync(ablage, *teile.quellwahl.Quelle(Studio()), true, abbruch.get_token(), nullptr);
  });
  ASSERT_TRUE(laufwerk_->WarteAufGehaltenes());
  abbruch.request_stop();
  ASSERT_EQ(ende.wait_for(60s), std::future_status::ready);
  try {
    static_cast<void>(ende.get());
    ADD_FAILURE() << "nicht abgebrochen";
  } catch (const Fehler& fehler) {
    EXPECT_EQ(fehler.Art(), Fehlerart::Abbruch) << fehler.what();
  }
  EXPECT_EQ(ablage.Installiert(), std::vector<std::string>{});
  EXPECT_EQ(Reste(ablage), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(ablage.Fassungsordner("1.0.0.0.teil")));
}

}  // namespace
}  // namespace velmar::starter
