// What the shared file tests cannot ask of every system: modes, the
// file-creation mask, FIFOs and devices, /proc, symbolic links as paths, and
// access checks as another user.
#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Fehlerhilfe.h"
#include "Testhilfe/AndererNutzer.h"
#include "Testhilfe/Dateisystem.h"
#include "Testhilfe/TempOrdner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmar::dateien {
namespace {

namespace fs = std::filesystem;
using test::ArtDes;
using test::Lies;
using test::Schreibe;
using test::TempOrdner;

TEST(ErsetzeAtomar, SchreibtMitRechten0644) {
  TempOrdner t;
  fs::path ziel = t / "stand.json";
  ErsetzeAtomar(ziel, "eins");
  ErsetzeAtomar(ziel, "zwei");
  EXPECT_EQ(static_cast<unsigned>(fs::status(ziel).permissions()), 0644 & ~test::UmaskJetzt());
}

TEST(LiesText, VerweigertFifosUndGeraete) {
  TempOrdner t;
  fs::path fifo = t / "fifo";
  test::ErstelleFifo(fifo);
  // A FIFO without a writer would block a plain open() for ever.
  for (const fs::path& p : {fifo, fs::path("/dev/zero")}) {
    SCOPED_TRACE(p.string());
    EXPECT_EQ(ArtDes([&] { LiesText(p); }), Fehlerart::EinAusgabe);
    EXPECT_EQ(ArtDes([&] { LiesTextBegrenzt(p, 1000); }), Fehlerart::EinAusgabe);
  }
}

TEST(LiesTextBegrenzt, ZaehltBeimLesenWennDieGroesseLuegt) {
  // Files under /proc report size 0 and still deliver content: only counting while reading catches them.
  if (!fs::exists("/proc/self/maps")) GTEST_SKIP() << "kein /proc";
  EXPECT_EQ(LiesTextBegrenzt("/proc/self/maps", 10), std::nullopt);
  std::optional<std::string> ganz = LiesTextBegrenzt("/proc/self/maps", 1 << 24);
  ASSERT_TRUE(ganz.has_value());
  EXPECT_GT(ganz->size(), 10u);
}

TEST(EntferneBaum, EntferntAllesUndFolgtKeinemLink) {
  TempOrdner t;
  Schreibe(t / "aussen" / "bleibt", "1");
  Schreibe(t / "aussen.txt", "2");
  fs::path baum = t / "baum";
  Schreibe(baum / "a" / "b" / "c.txt", "x");
  Schreibe(baum / ".versteckt", "y");
  fs::create_directory(baum / "leer");
  fs::create_directory_symlink(t / "aussen", baum / "a" / "zum-ordner");
  fs::create_symlink(t / "aussen.txt", baum / "zur-datei");
  fs::create_symlink(t / "nirgends", baum / "haengend");

  EntferneBaum(baum);
  EXPECT_FALSE(fs::exists(fs::symlink_status(baum)));
  EXPECT_EQ(Lies(t / "aussen" / "bleibt"), "1");
  EXPECT_EQ(Lies(t / "aussen.txt"), "2");
}

TEST(EntferneBaum, EinLinkAlsPfadWirdNurSelbstEntfernt) {
  TempOrdner t;
  Schreibe(t / "aussen" / "bleibt", "1");
  // The trailing "/" would make the system resolve the link.
  for (std::string name : {"link", "link/", "link//"}) {
    SCOPED_TRACE(name);
    fs::create_directory_symlink(t / "aussen", t / "link");
    EntferneBaum(t.Pfad().string() + "/" + name);
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / "link")));
    EXPECT_EQ(Lies(t / "aussen" / "bleibt"), "1");
  }
}

TEST(KopiereUeber, MitDenRechtenDerQuelle) {
  TempOrdner t;
  Schreibe(t / "quelle", "neuer Inhalt");
  fs::permissions(t / "quelle", fs::perms(04755));  // the set-user-id bit stays behind
  Schreibe(t / "ziel", "ein längerer alter Inhalt");
  fs::permissions(t / "ziel", fs::perms(0600));
  const Deskriptor von = OeffneZumLesen(t / "quelle");
  KopiereUeber(von, t / "ziel");
  KopiereUeber(von, t / "neu");
  for (const char* name : {"ziel", "neu"}) {
    EXPECT_EQ(Lies(t / name), "neuer Inhalt") << name;
    EXPECT_EQ(fs::status(t / name).permissions(), fs::perms(0755)) << name;
  }
}

// Windows names a file as a folder "path not found", as a missing one: nothing there.
TEST(Dateien, TryEntferneBaumMeldetEineDateiAlsOrdner) {
  TempOrdner t;
  Schreibe(t / "datei", "x");
  EXPECT_FALSE(TryEntferneBaum(t / "datei/innen"));  // ENOTDIR
  EXPECT_EQ(Lies(t / "datei"), "x");
}

TEST(Dateien, VerweigerterZugriffIstZugriffsfehler) {
  TempOrdner t;
  // Searchable for everyone, so that only the modes below decide.
  fs::permissions(t.Pfad(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::path gesperrt = t / "gesperrt";
  Schreibe(gesperrt / "geheim", "x");
  Schreibe(gesperrt / "nur-lesen", "y");
  fs::permissions(gesperrt / "geheim", fs::perms::none);
  fs::permissions(gesperrt / "nur-lesen", fs::perms(0444));
  fs::permissions(gesperrt, fs::perms(0555));

  const std::vector<std::pair<const char*, std::function<void()>>> faelle = {
      {"LiesText", [&] { LiesText(gesperrt / "geheim"); }},
      {"ErsetzeAtomar", [&] { ErsetzeAtomar(gesperrt / "nur-lesen", "z"); }},
      {"HaengeAn", [&] { HaengeAn(gesperrt / "nur-lesen", "z"); }},
      {"EntferneBaum", [&] { EntferneBaum(gesperrt / "nur-lesen"); }},
  };
  for (const auto& [name, aufruf] : faelle) {
    int art = test::AlsGewoehnlicherNutzer([&] {
      try {
        aufruf();
      } catch (const Fehler& f) {
        return 10 + static_cast<int>(f.Art());
      }
      return 0;
    });
    EXPECT_EQ(art, 10 + static_cast<int>(Fehlerart::Zugriff)) << name;
  }
  EXPECT_EQ(Lies(gesperrt / "nur-lesen"), "y");
  EXPECT_FALSE(fs::exists(gesperrt / "nur-lesen.neu"));
  fs::permissions(gesperrt, fs::perms::owner_all);
}

}  // namespace
}  // namespace velmar::dateien
