/*
 * Exercises a source that serves update orders and files out of a plain folder. The fixture gives
 * each test a temporary root with the source folder inside it, so that files laid beside that
 * folder count as outside. The tests lay out files, then ask for the current order, copy single
 * files to a target or open a package in place, and compare the answer with what lies on disk. A
 * refusal shows as an empty order, a false or an empty optional; only cancellation is expected as
 * an exception.
 */
#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"

#include <gtest/gtest.h>

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "Plattform/Fehler.h"
#include "tests/Global.Aktualisierung/Quellbaum.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using velmar::test::Lies;
using velmar::test::Schreibe;
using velmar::test::TempOrdner;

class OrdnerQuelleTest : public ::testing::Test {
 protected:
  // Takes the folder as a parameter because the table of failures gives each case a folder of its
  // own. The empty stop token can never be triggered.
  Zielantwort Ziel(const fs::path& ordner, const std::string& rid = "linux-x64") {
    return OrdnerQuelle(ordner).ZielAsync(rid, {});
  }
  bool Hole(const std::string& relativ, const fs::path& ziel, std::optional<std::uint64_t> hoechstens = {}) {
    return OrdnerQuelle(quelle_).HolenAsync(relativ, ziel, hoechstens, {});
  }

  TempOrdner wurzel_;
  // Must stay below wurzel_: members are initialised in declaration order, and this one reads the
  // root.
  fs::path quelle_ = wurzel_ / "quelle";
};

TEST_F(OrdnerQuelleTest, LiestZielUndAuftrag) {
  test::LegeQuelleAn(quelle_, "1.2.3.4", "linux-x64");
  EXPECT_EQ(Ziel(quelle_), (Zielantwort{test::Auftrag("1.2.3.4"), true}));
}

TEST_F(OrdnerQuelleTest, WasFehltOderNichtPasst) {
  struct Fall {
    const char* name;
    std::function<void(const fs::path&)> lege;  // lays the folder out
    // Expected reached flag: false only where the folder itself is missing. A folder that exists
    // but holds nothing usable still counts as reached, just without an order.
    bool erreicht;
  };
  const std::vector<Fall> faelle = {
      {"kein Ordner", [](const fs::path&) {}, false},
      {"leerer Ordner", [](const fs::path& q) { fs::create_directories(q); }, true},
      {"kein Auftrag für die RID", [](const fs::path& q) { test::LegeQuelleAn(q, "1.2.3.4", "win-x64"); }, true},
      {"ziel.json ist ein Ordner", [](const fs::path& q) { fs::create_directories(q / "ziel.json"); }, true},
      {"ziel.json über der Grenze",
       [](const fs::path& q) {
         // A complete source comes first, so that the size of ziel.json alone decides the result.
         test::LegeQuelleAn(q, "1.2.3.4", "linux-x64");
         Schreibe(q / "ziel.json", test::UeberGross(R"({"fassung": "1.2.3.4"})"));
       },
       true},
      {"Auftrag über der Grenze",
       [](const fs::path& q) {
         test::LegeQuelleAn(q, "1.2.3.4", "linux-x64");
         const fs::path auftrag = q / "fassungen/1.2.3.4/linux-x64.json";
         Schreibe(auftrag, test::UeberGross(Lies(auftrag)));
       },
       true},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    // A fresh root per case, so no file of an earlier row can satisfy a later one.
    TempOrdner t;
    fall.lege(t / "q");
    EXPECT_EQ(Ziel(t / "q"), (Zielantwort{std::nullopt, fall.erreicht}));
  }
}

TEST_F(OrdnerQuelleTest, HoltDateienUndUeberschreibtDasZiel) {
  test::LegeQuelleAn(quelle_, "1.2.3.4", "linux-x64", "neuer Inhalt");
  const fs::path ziel = wurzel_ / "laden.paket";
  // Longer than the 12 bytes of "neuer Inhalt", so a copy that failed to truncate the target would
  // leave a visible tail.
  Schreibe(ziel, "ein älterer und längerer Inhalt");
  EXPECT_TRUE(Hole("fassungen/1.2.3.4/paket.zip", ziel));
  EXPECT_EQ(Lies(ziel), "neuer Inhalt");

  // An empty file is a successful fetch: the target, still holding the previous content, must end
  // up empty.
  Schreibe(quelle_ / "leer", "");
  EXPECT_TRUE(Hole("leer", ziel));
  EXPECT_EQ(Lies(ziel), "");
}

TEST_F(OrdnerQuelleTest, FehlendeUndUnsichereAdressenGebenFalsch) {
  fs::create_directories(quelle_ / "ordner");
  // Reachable by climbing out of the folder, so a false here is the address check.
  Schreibe(wurzel_ / "geheim", "geheim");
  const fs::path ziel = wurzel_ / "ziel";
  // "ordner" exists but is a directory, and "ordner/../../geheim" enters an existing folder before
  // it climbs out. The absolute path names a file that really exists.
  for (const std::string& relativ :
       {std::string("fehlt"), std::string("ordner"), std::string("../geheim"),
        std::string("ordner/../../geheim"), (wurzel_ / "geheim").string(), std::string("file:///etc/passwd"),
        std::string("")}) {
    SCOPED_TRACE(relativ);
    EXPECT_FALSE(Hole(relativ, ziel));
    EXPECT_FALSE(fs::exists(ziel));
  }
}

// The package opened where it lies: the very file of the folder, or nothing for
// every address HolenAsync refuses and for a file above the limit.
TEST_F(OrdnerQuelleTest, PaketVorOrtGeoeffnet) {
  fs::create_directories(quelle_ / "ordner");
  Schreibe(wurzel_ / "geheim", "geheim");
  Schreibe(quelle_ / "fassungen" / "p.paket", "0123456789");
  OrdnerQuelle quelle(quelle_);
  // The limit is inclusive: the file has exactly 10 bytes and opens at 10, while the last check
  // refuses it at 9.
  std::optional<Paketdatei> paket = quelle.OeffneVorOrt("fassungen/p.paket", 10, {});
  ASSERT_TRUE(paket);
  EXPECT_EQ(paket->Pfad(), quelle_ / "fassungen" / "p.paket");
  EXPECT_EQ(paket->Datei().Groesse(paket->Pfad()), 10u);
  for (const std::string& relativ : {std::string("fehlt"), std::string("ordner"), std::string("../geheim"),
                                     (wurzel_ / "geheim").string(), std::string("")}) {
    SCOPED_TRACE(relativ);
    // The limit of 100 is far above the 6 bytes of "geheim", so size cannot be the reason for the
    // refusal.
    EXPECT_FALSE(quelle.OeffneVorOrt(relativ, 100, {}));
  }
  EXPECT_FALSE(quelle.OeffneVorOrt("fassungen/p.paket", 9, {}));
}

TEST_F(OrdnerQuelleTest, ByteGrenze) {
  Schreibe(quelle_ / "zehn", "0123456789");
  const fs::path ziel = wurzel_ / "ziel";
  EXPECT_FALSE(Hole("zehn", ziel, 9));
  EXPECT_FALSE(fs::exists(ziel));  // refused by its size before the target is touched
  EXPECT_TRUE(Hole("zehn", ziel, 10));
  EXPECT_EQ(Lies(ziel), "0123456789");
}

TEST_F(OrdnerQuelleTest, AbbruchWirdWeitergegeben) {
  test::LegeQuelleAn(quelle_, "1.2.3.4", "linux-x64");
  std::stop_source stop;
  stop.request_stop();
  OrdnerQuelle quelle(quelle_);
  // Argument stands for "nothing was thrown"; since it differs from Abbruch, a call that returns
  // normally fails the comparison.
  const auto art = [](const std::function<void()>& aufruf) {
    try {
      aufruf();
    } catch (const Fehler& f) {
      return f.Art();
    }
    return Fehlerart::Argument;
  };
  EXPECT_EQ(art([&] { quelle.ZielAsync("linux-x64", stop.get_token()); }), Fehlerart::Abbruch);
  EXPECT_EQ(art([&] { quelle.HolenAsync("fassungen/1.2.3.4/paket.zip", wurzel_ / "z", stop.get_token()); }),
            Fehlerart::Abbruch);
  // Also for a folder that does not exist: cancellation never turns into "not reached".
  EXPECT_EQ(art([&] { OrdnerQuelle(wurzel_ / "fehlt").ZielAsync("linux-x64", stop.get_token()); }),
            Fehlerart::Abbruch);
}

TEST_F(OrdnerQuelleTest, BerichteWerdenNichtUebermittelt) {
  EXPECT_FALSE(OrdnerQuelle(quelle_).BerichtAsync(Starterbericht{}, {}));
}

}  // namespace
}  // namespace velmar::aktualisierung
