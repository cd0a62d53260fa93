#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/System.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Testprodukt.h"
#include "tests/Global.Aktualisierung/Vorgaben.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using test::Lies;
using test::Schreibe;
using test::TempOrdner;

// The names beside `datei` that Ersetze moved aside: "{name}.alt-" and 8 lower-case hex digits.
std::vector<fs::path> Beiseite(const fs::path& datei) {
  std::vector<fs::path> gefunden;
  const std::string anfang = datei.filename().string() + ".alt-";
  for (const auto& eintrag : fs::directory_iterator(datei.parent_path())) {
    const std::string name = eintrag.path().filename().string();
    if (!name.starts_with(anfang)) continue;
    const std::string rest = name.substr(anfang.size());
    EXPECT_EQ(rest.size(), 8u) << name;
    EXPECT_EQ(rest.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
    gefunden.push_back(eintrag.path());
  }
  return gefunden;
}

// A program that sleeps a minute when started with Schlafdauer: sleep(1) on POSIX
// systems, the test product on Windows.
fs::path Schlaefer() {
  if constexpr (system::AufWindows) return test::Testprodukt();
  return "/bin/sleep";
}
std::vector<std::string> Schlafdauer() {
  if constexpr (system::AufWindows) return {"--warte", "60000"};
  return {"60"};
}

// A program that runs until it is killed; the system refuses to write to its file meanwhile.
class LaufendesProgramm {
 public:
  explicit LaufendesProgramm(const fs::path& datei) {
    std::vector<std::string> argumente = {datei.string()};
    for (std::string& a : Schlafdauer()) argumente.push_back(std::move(a));
    try {
      kind_.emplace(test::Aufruf{.argumente = std::move(argumente), .ausgabe = test::Aufruf::Ausgabe::Erben});
    } catch (const std::runtime_error&) {
    }
  }
  void Beende() { kind_.reset(); }
  bool Laeuft() { return kind_ && kind_->Laeuft(); }

 private:
  std::optional<test::Kind> kind_;
};

class Aktivierung : public ::testing::Test {
 protected:
  Ablage Mit(std::vector<std::string> festeOrte) const {
    AblageVorgaben v = test::Vorgaben(ort_, "linux-x64", "app");
    v.FesteOrte = std::move(festeOrte);
    v.Starter = "velmar";
    v.Hoechstens = 3;
    return Ablage(std::move(v));
  }

  void Installiere(const std::string& fassung) const {
    Schreibe(ort_ / "fassungen" / fassung / "app", "app " + fassung);
  }

  TempOrdner t_;
  fs::path ort_ = t_ / "produkt";
};

TEST_F(Aktivierung, NichtInstalliertAendertNichts) {
  const Ablage ablage = Mit({"app"});
  Schreibe(ort_ / "fassungen/1.2.3.4/hilfe", "ohne Hauptprogramm");
  Schreibe(ort_ / "app.alt-0123abcd", "rest");
  Schreibe(t_ / "app", "außerhalb");
  for (const std::string fassung : {"1.2.3.4", "9.9.9.9", "../.."}) {
    try {
      ablage.Aktivieren(fassung);
      ADD_FAILURE() << fassung << ": aktiviert";
    } catch (const Fehler& f) {
      EXPECT_EQ(f.Art(), Fehlerart::EinAusgabe);
      EXPECT_STREQ(f.what(), ("Fassung " + fassung + " ist nicht installiert.").c_str());
    }
  }
  EXPECT_TRUE(fs::exists(ort_ / "app.alt-0123abcd"));
  EXPECT_FALSE(fs::exists(ort_ / "app"));
}

TEST_F(Aktivierung, KopiertFesteOrteAusserDemStarterUndRaeumtResteWeg) {
  const Ablage ablage = Mit({"app", "hilfe", "velmar", "fehlt"});
  Installiere("2.0.0.0");
  const fs::path fassung = ort_ / "fassungen/2.0.0.0";
  Schreibe(fassung / "hilfe", "hilfe neu");
  Schreibe(fassung / "velmar", "starter aus dem Paket");
  fs::permissions(fassung / "app", static_cast<fs::perms>(0755));
  Schreibe(ort_ / "app", "app alt");
  Schreibe(ort_ / "velmar", "starter");
  Schreibe(ort_ / "app.alt-0123abcd", "rest");
  Schreibe(ort_ / ".alt-", "rest ohne Namen");
  Schreibe(ort_ / "ordner.alt-00000000/datei", "ein Ordner bleibt");
  Schreibe(ort_ / "fassungen/x.alt-00000000", "tiefer liegt nicht im Stamm");

  ablage.Aktivieren("2.0.0.0");

  EXPECT_EQ(Lies(ort_ / "app"), "app 2.0.0.0");
  // The copy keeps the permission to execute (a POSIX mode).
  if (!system::AufWindows) {
    EXPECT_NE(fs::status(ort_ / "app").permissions() & fs::perms::owner_exec, fs::perms::none);
  }
  EXPECT_EQ(Lies(ort_ / "hilfe"), "hilfe neu");
  EXPECT_EQ(Lies(ort_ / "velmar"), "starter");
  EXPECT_FALSE(fs::exists(ort_ / "fehlt"));
  EXPECT_FALSE(fs::exists(ort_ / "app.alt-0123abcd"));
  EXPECT_FALSE(fs::exists(ort_ / ".alt-"));
  EXPECT_TRUE(fs::exists(ort_ / "ordner.alt-00000000/datei"));
  EXPECT_TRUE(fs::exists(ort_ / "fassungen/x.alt-00000000"));
}

TEST_F(Aktivierung, ErsetzeSchiebtEinBelegtesZielBeiseite) {
  struct Fall {
    const char* name;
    // Puts something at the target that cannot be overwritten; nothing when the system
    // cannot show the case.
    std::function<std::unique_ptr<LaufendesProgramm>(const fs::path& ziel)> belege;
  };
  const std::vector<Fall> faelle = {
      // The real case: the program in the store root is running (ETXTBSY on Linux, a
      // sharing violation on Windows).
      {"laufendes Programm",
       [](const fs::path& ziel) {
         fs::copy_file(Schlaefer(), ziel);
         auto programm = std::make_unique<LaufendesProgramm>(ziel);
         // Opened for writing without emptying it: refused while it runs.
         const bool beschreibbar = std::fstream(ziel, std::ios::in | std::ios::out).is_open();
         if (!programm->Laeuft() || beschreibbar) return std::unique_ptr<LaufendesProgramm>();
         return programm;
       }},
      // Any system, any user: a folder in the way cannot be copied over either.
      {"Ordner im Weg", [](const fs::path& ziel) {
         Schreibe(ziel / "inhalt", "alt");
         return std::unique_ptr<LaufendesProgramm>();
       }},
  };
  for (const Fall& fall : faelle) {
    fs::remove_all(ort_);
    Schreibe(ort_ / "neu", "neues Programm");
    const fs::path ziel = ort_ / "app";
    std::unique_ptr<LaufendesProgramm> programm = fall.belege(ziel);
    if (!programm && std::string(fall.name) == "laufendes Programm") {
      if (!system::AufMacOs) {
        ADD_FAILURE() << "the system refuses to write a running program's file; here it did not";
      }
      continue;  // a system that allows it cannot show this case
    }

    Ersetze(ort_ / "neu", ziel);

    EXPECT_EQ(Lies(ziel), "neues Programm") << fall.name;
    const std::vector<fs::path> beiseite = Beiseite(ziel);
    // POSIX renames the copy over a running program: it keeps running from its old
    // file, which has no name any more; nothing needs to be moved aside.
    if (programm && !system::AufWindows) {
      EXPECT_TRUE(beiseite.empty()) << fall.name;
      EXPECT_TRUE(programm->Laeuft());
      continue;
    }
    ASSERT_EQ(beiseite.size(), 1u) << fall.name;
    if (programm) {
      EXPECT_EQ(Lies(beiseite[0]), Lies(Schlaefer()));
      // Once the program has ended, the next activation's clean-up takes the old file.
      // The launcher's own clean-up leaves the moved file while the program runs from
      // it, and takes it once it has ended.
      BeiseiteWeg(ziel);
      EXPECT_EQ(Beiseite(ziel).size(), 1u);
      programm->Beende();
      Mit({}).ResteWeg();
      EXPECT_TRUE(Beiseite(ziel).empty());
    } else {
      EXPECT_EQ(Lies(beiseite[0] / "inhalt"), "alt");
    }
  }
}

TEST_F(Aktivierung, ErsetzeOhneLesbareQuelleLaesstDasZiel) {
  Schreibe(ort_ / "app", "alt");
  try {
    Ersetze(ort_ / "gibt-es-nicht", ort_ / "app");
    ADD_FAILURE() << "ersetzt";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::EinAusgabe) << f.what();
  }
  EXPECT_EQ(Lies(ort_ / "app"), "alt");
  EXPECT_TRUE(Beiseite(ort_ / "app").empty());
}

TEST_F(Aktivierung, AufraeumenNimmtTeilordnerUndUeberzaehligeFassungen) {
  const Ablage ablage = Mit({});
  ablage.Aufraeumen(Stand::Leer());  // no "fassungen" yet: nothing to do

  for (const char* fassung : {"1.0.0.0", "2.0.0.0", "3.0.0.0", "4.0.0.0", "5.0.0.0"}) Installiere(fassung);
  Schreibe(ort_ / "fassungen/6.0.0.0.teil/roh/app", "halb");
  Schreibe(ort_ / "fassungen/2.0.0.0.teil/flach/app", "halb");
  ablage.Aufraeumen(Stand::Neu({.Aktiv = "5.0.0.0", .Vorher = "4.0.0.0"}));
  EXPECT_EQ(ablage.Installiert(), (std::vector<std::string>{"3.0.0.0", "4.0.0.0", "5.0.0.0"}));
  EXPECT_FALSE(fs::exists(ort_ / "fassungen/1.0.0.0"));
  EXPECT_FALSE(fs::exists(ort_ / "fassungen/2.0.0.0.teil"));
  EXPECT_FALSE(fs::exists(ort_ / "fassungen/6.0.0.0.teil"));

  // Nothing to release: the work folders go all the same.
  Schreibe(ort_ / "fassungen/7.0.0.0.teil/roh/app", "halb");
  ablage.Aufraeumen(Stand::Neu({.Aktiv = "5.0.0.0", .Vorher = "4.0.0.0"}));
  EXPECT_FALSE(fs::exists(ort_ / "fassungen/7.0.0.0.teil"));
  EXPECT_EQ(ablage.Installiert().size(), 3u);

  try {
    ablage.Aufraeumen(nullptr);
    ADD_FAILURE() << "ohne Stand";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Argument);
    EXPECT_TRUE(std::string(f.what()).ends_with(": s")) << f.what();
  }
}

TEST_F(Aktivierung, TryWegSchlucktEinAusgabefehler) {
  Weg(t_ / "gibt-es-nicht");  // nothing to remove is no error
  Schreibe(t_ / "datei", "x");
  if (system::AufWindows) {
    // A file held open without leave to delete it: a sharing violation, for any user.
    Schreibe(t_ / "baum/offen", "x");
    {
      std::ifstream offen(t_ / "baum/offen");
      ASSERT_TRUE(offen.is_open());
      EXPECT_THROW(Weg(t_ / "baum"), Fehler);
      TryWeg(t_ / "baum");
    }
    EXPECT_EQ(Lies(t_ / "baum/offen"), "x");
  } else {
    // A path through a file: ENOTDIR, for any user (Windows finds no such path).
    EXPECT_THROW(Weg(t_ / "datei/innen"), Fehler);
    TryWeg(t_ / "datei/innen");
    EXPECT_EQ(Lies(t_ / "datei"), "x");
  }
  // A last name ".." is refused, not resolved to the folder above (which holds every
  // test's folder); not even that ends the process through TryWeg.
  for (const fs::path& oben : {t_ / "..", t_ / "datei" / ".." / "..", t_ / "." }) {
    try {
      Weg(oben);
      ADD_FAILURE() << oben << ": entfernt";
    } catch (const Fehler& f) {
      EXPECT_EQ(f.Art(), Fehlerart::Argument) << oben;
    }
    TryWeg(oben);
  }
  EXPECT_EQ(Lies(t_ / "datei"), "x");
}

}  // namespace
}  // namespace velmar::aktualisierung
