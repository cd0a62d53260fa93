// The fault seam reaches every changing call of the file layer: each one, made to
// fail with each error, fails the operation with the system's text of that error and
// leaves what the operation promises (the old content, or the new one).
#include "Plattform/Fehlernaht.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <system_error>
#include <string>
#include <vector>

#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/System.h"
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

// A version folder before its rename: files in folders in folders.
void Baum(const fs::path& o) {
  Schreibe(o / "baum" / "a", "1");
  Schreibe(o / "baum" / "b" / "c", "2");
  Schreibe(o / "baum" / "b" / "d" / "e", "3");
}
void BaumHeil(const fs::path& o) {
  EXPECT_EQ(Lies(o / "baum" / "a"), "1");
  EXPECT_EQ(Lies(o / "baum" / "b" / "d" / "e"), "3");
}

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
      {"BaumFestschreiben jede Datei", Baum,
       [](const fs::path& o) { BaumFestschreiben(o / "baum", Festschreibweise::JedeDatei); }, BaumHeil},
      {"BaumFestschreiben mit dem Dateisystem", Baum,
       [](const fs::path& o) { BaumFestschreiben(o / "baum", Festschreibweise::Dateisystem); }, BaumHeil},
      {"EntferneLeerenOrdner", [](const fs::path& o) { ErstelleOrdner(o / "leer"); },
       [](const fs::path& o) { EXPECT_TRUE(EntferneLeerenOrdner(o / "leer")); }, [](const fs::path&) {}},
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

// File by file, every file is flushed once, however deep, and (on POSIX) every
// folder; a link is neither followed nor flushed.
TEST(Fehlernaht, BaumFestschreibenTrifftJedeDateiUndJedenOrdnerEinmal) {
  if (!fehlernaht::Eingebaut()) GTEST_SKIP() << "Ohne Fehlernaht gebaut.";
  test::TempOrdner t;
  Baum(t.Pfad());
  std::error_code fehler;
  fs::create_symlink("a", t / "baum" / "link", fehler);
  fs::create_directory_symlink(t / "baum" / "b", t / "baum" / "ordnerlink", fehler);
  const std::uint64_t vorher = fehlernaht::Gezaehlt();
  BaumFestschreiben(t / "baum", Festschreibweise::JedeDatei);
  // Windows flushes no folder (its file system journals their entries).
  EXPECT_EQ(fehlernaht::Gezaehlt() - vorher, system::AufWindows ? 3u : 3u + 3u);
  std::stop_source halt;
  halt.request_stop();
  EXPECT_THROW(BaumFestschreiben(t / "baum", Festschreibweise::JedeDatei, halt.get_token()), Fehler);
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
