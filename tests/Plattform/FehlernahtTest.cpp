// The fault seam reaches every changing call of the file layer: each one, made to
// fail with each error, fails the operation with the system's text of that error and
// leaves what the operation promises (the old content, or the new one).
#include "Plattform/Fehlernaht.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Dateisystem.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::dateien {
namespace {

namespace fs = std::filesystem;
using test::Lies;
using test::Schreibe;

struct Fall {
  std::string name;
  std::function<void(const fs::path&)> vorher;  // the state before, in a fresh folder
  std::function<void(const fs::path&)> tun;     // the operation
  // After a failure: what the operation promises still holds (the old state, or the new).
  std::function<void(const fs::path&)> heil;
};

std::vector<Fall> Faelle() {
  return {
      {"ErsetzeAtomar", [](const fs::path& o) { Schreibe(o / "stand.json", "alt"); },
       [](const fs::path& o) { ErsetzeAtomar(o / "stand.json", "neu"); },
       [](const fs::path& o) {
         EXPECT_TRUE(Lies(o / "stand.json") == "alt" || Lies(o / "stand.json") == "neu") << Lies(o / "stand.json");
         EXPECT_FALSE(fs::exists(o / "stand.json.neu"));
       }},
      {"Verschiebe", [](const fs::path& o) { Schreibe(o / "a", "inhalt"); },
       [](const fs::path& o) { Verschiebe(o / "a", o / "b"); },
       [](const fs::path& o) { EXPECT_NE(fs::exists(o / "a"), fs::exists(o / "b")); }},
      {"VerschiebeOhneErsetzen", [](const fs::path& o) { Schreibe(o / "ordner" / "x", "inhalt"); },
       [](const fs::path& o) { EXPECT_TRUE(VerschiebeOhneErsetzen(o / "ordner", o / "ziel")); },
       [](const fs::path& o) {
         EXPECT_TRUE(fs::exists(o / "ordner" / "x") || (fs::exists(o / "ziel" / "x") && !fs::exists(o / "ordner")));
       }},
      {"EntferneBaum",
       [](const fs::path& o) {
         Schreibe(o / "weg" / "a", "1");
         Schreibe(o / "weg" / "b" / "c", "2");
       },
       [](const fs::path& o) { EntferneBaum(o / "weg"); }, [](const fs::path&) {}},
      {"ErstelleOrdner", [](const fs::path&) {}, [](const fs::path& o) { ErstelleOrdner(o / "a" / "b"); },
       [](const fs::path&) {}},
      {"KopiereUeber", [](const fs::path& o) { Schreibe(o / "quelle", std::string(100000, 'q')); },
       [](const fs::path& o) { KopiereUeber(o / "quelle", o / "kopie"); },
       [](const fs::path& o) { EXPECT_EQ(Lies(o / "quelle"), std::string(100000, 'q')); }},
      {"HaengeAn", [](const fs::path& o) { Schreibe(o / "log", "eins\n"); },
       [](const fs::path& o) { HaengeAn(o / "log", "zwei\n"); },
       [](const fs::path& o) { EXPECT_EQ(Lies(o / "log"), "eins\n"); }},
  };
}

bool MitBelegt() {
  const std::vector<fehlernaht::Ausgang> ausgaenge = fehlernaht::Fehlerausgaenge();
  return std::find(ausgaenge.begin(), ausgaenge.end(), fehlernaht::Ausgang::Belegt) != ausgaenge.end();
}

// The calls the operation makes, counted on an undisturbed run.
std::uint64_t Zaehle(const Fall& fall) {
  test::TempOrdner t;
  fall.vorher(t.Pfad());
  const std::uint64_t vorher = fehlernaht::Gezaehlt();
  fall.tun(t.Pfad());
  return fehlernaht::Gezaehlt() - vorher;
}

TEST(Fehlernaht, JedeStelleScheitertMitDerUrsacheUndLaesstDasVersprocheneStehen) {
  if (!fehlernaht::Eingebaut()) GTEST_SKIP() << "Ohne Fehlernaht gebaut.";
  for (const Fall& fall : Faelle()) {
    const std::uint64_t n = Zaehle(fall);
    EXPECT_GT(n, 0u) << fall.name;
    for (std::uint64_t k = 1; k <= n; ++k) {
      for (const fehlernaht::Ausgang ausgang : fehlernaht::Fehlerausgaenge()) {
        SCOPED_TRACE(fall.name + " an Stelle " + std::to_string(k) + " von " + std::to_string(n) + ": " +
                     fehlernaht::Name(ausgang));
        test::TempOrdner t;
        fall.vorher(t.Pfad());
        fehlernaht::Plane(k, ausgang);
        std::string meldung;
        try {
          fall.tun(t.Pfad());
        } catch (const Fehler& f) {
          meldung = f.what();
        }
        fehlernaht::Entschaerfe();
        // Windows reports a refused rename as the sharing violation it mostly is while a
        // handle holds the file, and ErsetzeAtomar holds its own ".neu" while it renames.
        const bool belegtGemeldet = ausgang == fehlernaht::Ausgang::Zugriff && MitBelegt() &&
                                    meldung.find(fehlernaht::Systemtext(fehlernaht::Ausgang::Belegt)) != std::string::npos;
        if (!belegtGemeldet) {
          EXPECT_NE(meldung.find(fehlernaht::Systemtext(ausgang)), std::string::npos) << meldung;
        }
        fall.heil(t.Pfad());
        // The next run, undisturbed, completes from whatever the failure left.
        EXPECT_NO_THROW(fall.tun(t.Pfad()));
      }
    }
  }
}

TEST(Fehlernaht, NurDieGeplanteStelleScheitert) {
  if (!fehlernaht::Eingebaut()) GTEST_SKIP() << "Ohne Fehlernaht gebaut.";
  test::TempOrdner t;
  fehlernaht::Plane(1, fehlernaht::Ausgang::Voll);
  EXPECT_THROW(ErstelleOrdner(t / "a"), Fehler);
  EXPECT_NO_THROW(ErstelleOrdner(t / "a"));
  EXPECT_NO_THROW(ErsetzeAtomar(t / "a" / "b", "x"));
}

}  // namespace
}  // namespace velmar::dateien
