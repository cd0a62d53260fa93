/*
 * Runs package intake against a version store in a temporary folder and compares what lies on disk
 * afterwards. The base fixture builds zip packages, configures the store with a check callback
 * that records its calls, and takes snapshots of the store as a map from path to content. A
 * derived fixture adds a published source whose files are fetched singly by checksum. A test
 * adjusts the settings first and then builds a store from them; an intake reports success as an
 * empty optional, refusal as a message and cancellation as an exception. The last tests exercise
 * hashing and copying directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/Global.Aktualisierung/Aufnahmehilfe.h"
#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Global.Aktualisierung/Ablage/Fassungsbau.h"
#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"
#include "Global.Aktualisierung/Ablage/Paketaufnahme.h"
#include "Global.Aktualisierung/Quellen/IQuelle.h"
#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Plattform/Text.h"
#include "Plattform/ZipArchiv.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Zip.h"
#include "Testhilfe/Dateisystem.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using test::Baum;
using test::Lies;
using test::Quelldatei;
using test::Schreibe;
using test::Zipeintrag;

// Reads the entry itself with symlink_status, so a link is not followed. A missing file is
// recorded with EXPECT rather than ASSERT, because ASSERT cannot be used in a function that
// returns a value; the caller goes on.
unsigned Rechte(const fs::path& datei) {
  EXPECT_TRUE(fs::exists(fs::symlink_status(datei))) << datei;
  return static_cast<unsigned>(fs::symlink_status(datei).permissions() & fs::perms::mask);
}

// The file exists and, where files carry POSIX permission bits, those under `maske`
// are `erwartet` (Windows has none: a program there is a program by its name).
void ErwarteRechte(const fs::path& datei, unsigned erwartet, unsigned maske = 07777) {
  // Read before the platform is asked, so that a missing file is a failure on Windows too, where
  // the bits themselves are not compared.
  const unsigned rechte = Rechte(datei);
  if (!system::AufWindows) {
    EXPECT_EQ(rechte & maske, erwartet) << datei;
  }
}

// Whether the file system tells names apart that differ only in case (Windows does not).
constexpr bool AndereSchreibweise = !system::AufWindows;

// The usual umask while a test runs, so that expected permission bits do not depend on
// the caller's.
class UeblicheUmask : public test::Umask {
 public:
  // With 022 a file created with 0666 ends as 0644 and one created with 0777 as 0755, which are
  // the numbers the tests expect.
  UeblicheUmask() : test::Umask(022) {}
};

// The exact message, or (for texts that come from the archive reader) one that
// begins as given and goes on.
void ErwarteMeldung(const std::optional<std::string>& meldung, const std::string& erwartet, bool nurAnfang) {
  // Guards the dereferences below. ASSERT leaves this helper only, not the test that called it, so
  // a loop over cases goes on with its remaining expectations.
  ASSERT_TRUE(meldung);
  if (!nurAnfang) {
    EXPECT_EQ(*meldung, erwartet);
    return;
  }
  EXPECT_TRUE(meldung->starts_with(erwartet)) << *meldung;
  EXPECT_GT(meldung->size(), erwartet.size()) << *meldung;
}

// Fixture for archive intake. The test body owns the settings and may change them up to the moment
// it calls Neu or Archiv; the prepared check reads `antwort` when it is called, so a verdict can
// be changed between two intakes as well.
class Aufnahme : public ::testing::Test {
 protected:
  Aufnahme() {
    vorgaben.Ort = (tmp / "ablage").string();
    // Fixed, not taken from the host: the main program is therefore called "App" without a suffix
    // even when the tests run on Windows.
    vorgaben.Rid = "linux-x64";
    vorgaben.Hauptprogramm = "App";
    vorgaben.GanzerOrdner = true;
    // Stands in for the signature check. It keeps what the store passed in and returns the current
    // `antwort`: empty accepts, a text refuses and turns up in the message after "Paket {fassung}:
    // ". A test that assigns its own check loses this recording, and `pruefungen` stays empty.
    vorgaben.Pruefung = [this](Paketdatei& paket, const FassungsAuftrag& a, const std::string& rid,
                               const std::string& sha) {
      pruefungen.push_back({paket.Pfad(), a, rid, sha});
      return antwort;
    };
  }

  // Builds a store from the settings as they stand at this call, so changes to `vorgaben` belong
  // before it.
  Ablage Neu() const { return Ablage(vorgaben); }
  // Also used with ".teil" appended, which gives the work folder of an intake that is still
  // running.
  fs::path Fassung(const std::string& fassung) const { return tmp / "ablage" / "fassungen" / fassung; }

  fs::path Zip(const std::vector<Zipeintrag>& eintraege) {
    // The counter gives "paket1.zip", "paket2.zip" and so on, so that several packages can exist
    // side by side in one test. They lie beside the store, not in it, and so do not show up in its
    // snapshots.
    const fs::path paket = tmp / ("paket" + std::to_string(++pakete) + ".zip");
    test::BaueZip(paket, eintraege);
    return paket;
  }

  std::optional<std::string> Archiv(const std::string& fassung, const std::vector<Zipeintrag>& eintraege) {
    const fs::path paket = Zip(eintraege);
    // The order is made from the finished file, so its checksum fits. The empty stop token means
    // that this intake cannot be cancelled.
    return Neu().AufnehmenAsync(paket, test::Archivauftrag(fassung, paket), {});
  }

  // An installed version, a state file and a selection that excludes nothing that
  // matters: what a failed intake must leave exactly as it was.
  std::map<std::string, std::string> Vorhandenes() {
    EXPECT_EQ(Archiv("0.9.0.0", {{.name = "App", .inhalt = "alt"}, {.name = "lib/a.so", .inhalt = "a"}}),
              std::nullopt);
    const Ablage ablage = Neu();
    ablage.SchreibeStand(Stand::Neu({.Aktiv = "0.9.0.0", .Gesperrt = {"0.8.0.0"}}));
    Schreibe(ablage.TeilauswahlDatei(), R"({"ohne": ["extras"]})");
    // The intake above went through the check as well; without this a test counting calls would
    // start at one instead of zero.
    pruefungen.clear();
    // Taken last, so that the snapshot holds the state file and the selection besides the
    // installed version.
    return Baum(ablage.Ort());
  }

  // One call of the check. `sha` is the checksum the store handed over and is kept apart from the
  // one inside `auftrag`, since the two may differ in letter case.
  struct Pruefaufruf {
    fs::path paket;
    FassungsAuftrag auftrag;
    std::string rid, sha;
  };

  // Members are built in this order and destroyed in reverse, so the mask is set before the
  // temporary folder is made and is given up after the folder has gone. `tmp` in turn must precede
  // what the constructor body derives from it.
  UeblicheUmask umask;
  test::TempOrdner tmp;
  AblageVorgaben vorgaben;
  std::optional<std::string> antwort;
  std::vector<Pruefaufruf> pruefungen;
  int pakete = 0;
};

// ---- Archive mode ----

TEST_F(Aufnahme, DerProgrammordnerDesArchivsWirdZurFassung) {
  // "App" lies under "app/", so that folder becomes the root of the version: "app/lib/x.so" ends
  // as "lib/x.so", and "liesmich.txt", which lies beside the folder, is not installed.
  const fs::path paket = Zip({{.name = "liesmich.txt", .inhalt = "oben"},
                              {.name = "app/", .inhalt = ""},
                              {.name = "app/App", .inhalt = "programm"},
                              {.name = "app/lib/x.so", .inhalt = "bibliothek"},
                              {.name = "app/docs/hilfe.txt", .inhalt = "hilfe", .gepackt = false}});
  FassungsAuftrag a = test::Archivauftrag("1.0.0.0", paket);
  const std::string sha = a.Sha256;
  // Upper-case digits must still match. The expectations at the end show both sides: the check
  // sees the order as given, in capitals, and next to it the computed checksum, which equals the
  // copy saved before this line.
  a.Sha256 = text::Gross(a.Sha256);  // a caller that bypassed the source's checks

  const Ablage ablage = Neu();
  EXPECT_EQ(ablage.AufnehmenAsync(paket, a, {}), std::nullopt);

  // Compares the complete tree, so that a stray file or a work folder left behind fails as well as
  // a missing file.
  EXPECT_EQ(Baum(ablage.Fassungen()), (std::map<std::string, std::string>{{"1.0.0.0", "<ordner>"},
                                                                          {"1.0.0.0/App", "programm"},
                                                                          {"1.0.0.0/docs", "<ordner>"},
                                                                          {"1.0.0.0/docs/hilfe.txt", "hilfe"},
                                                                          {"1.0.0.0/lib", "<ordner>"},
                                                                          {"1.0.0.0/lib/x.so", "bibliothek"}}));
  EXPECT_EQ(ablage.Installiert(), std::vector<std::string>{"1.0.0.0"});
  // Made on a system without execute permissions (python writes 0644): the program
  // becomes executable for whoever may read it, nothing else does.
  ErwarteRechte(Fassung("1.0.0.0") / "App", 0755u);
  ErwarteRechte(Fassung("1.0.0.0") / "lib/x.so", 0644u);

  // ASSERT, because the lines below index the first element and must not run on an empty list.
  ASSERT_EQ(pruefungen.size(), 1u);
  EXPECT_EQ(pruefungen[0].paket, paket);
  EXPECT_EQ(pruefungen[0].auftrag, a);
  EXPECT_EQ(pruefungen[0].rid, "linux-x64");
  EXPECT_EQ(pruefungen[0].sha, sha);  // the computed one, in lower case
}

TEST_F(Aufnahme, DasHauptprogrammWirdEbeneFuerEbeneInFesterOrdnungGesucht) {
  struct Fall {
    std::vector<std::string> orte;  // where the archive holds "App", in archive order
    std::string erwartet;
  };
  // The shallowest level wins, then the name. In the second case "z/App" and "m/App" share a
  // level, and "m" is taken although the archive lists "z" first; "a/tief/App" loses because it
  // lies one level deeper, although "a" sorts before both. In the third case "b/c" is found before
  // "b/c/d".
  const std::vector<Fall> faelle = {
      {{"a/App", "App"}, "App"},
      {{"z/App", "m/App", "a/tief/App"}, "m/App"},
      {{"b/c/d/App", "b/c/App"}, "b/c/App"},
  };
  for (const Fall& fall : faelle) {
    std::vector<Zipeintrag> eintraege;
    // Each member's content is its own path, so the installed "App" tells which of the candidates
    // was chosen.
    for (const std::string& ort : fall.orte) eintraege.push_back({.name = ort, .inhalt = ort});
    ASSERT_EQ(Archiv("1.0.0.0", eintraege), std::nullopt) << fall.erwartet;
    EXPECT_EQ(Lies(Fassung("1.0.0.0") / "App"), fall.erwartet);
    // All cases use the same version; removing it keeps a result of one case from passing for that
    // of the next.
    fs::remove_all(Fassung("1.0.0.0"));
  }
}

TEST_F(Aufnahme, PflichtprogrammeLiegenUnterDemProgrammordner) {
  // The target decides on the suffix, not the host: for "win-x64" the names "App" and
  // "werkzeuge/Hilfe" are looked for with ".exe", and the messages show the names with it. A plain
  // "App" in the package therefore does not count as the main program.
  vorgaben.Rid = "win-x64";
  vorgaben.Pflicht = std::vector<std::string>{"App", "werkzeuge/Hilfe"};
  // The main program makes "p" the program folder. "werkzeuge/Hilfe.exe" does exist in the
  // archive, but at its top and not under "p", so it counts as missing.
  EXPECT_EQ(Archiv("1.0.0.0", {{.name = "p/App.exe", .inhalt = "x"}, {.name = "werkzeuge/Hilfe.exe", .inhalt = "x"}}),
            "Paket 1.0.0.0: werkzeuge/Hilfe.exe fehlt.");
  EXPECT_EQ(Archiv("1.0.0.0", {{.name = "App", .inhalt = "x"}}), "Paket 1.0.0.0: App.exe fehlt.");

  EXPECT_EQ(Archiv("1.0.0.0", {{.name = "p/App.exe", .inhalt = "x"}, {.name = "p/werkzeuge/Hilfe.exe", .inhalt = "x"}}),
            std::nullopt);
  // A required program gains the execute bits like the main program, on POSIX systems even when
  // its name ends in ".exe".
  ErwarteRechte(Fassung("1.0.0.0") / "werkzeuge/Hilfe.exe", 0755u);
}

TEST_F(Aufnahme, OhneGanzenOrdnerNurDieGenanntenProgramme) {
  // With the whole folder switched off and no list of programs set, the main program alone is
  // installed; "Helfer", "velmar" and "lib/x.so" stay behind although the package holds them.
  vorgaben.GanzerOrdner = false;
  const std::vector<Zipeintrag> paket = {{.name = "App", .inhalt = "haupt"},
                                         {.name = "Helfer", .inhalt = "helfer"},
                                         {.name = "velmar", .inhalt = "starter"},
                                         {.name = "lib/x.so", .inhalt = "x"}};
  ASSERT_EQ(Archiv("1.0.0.0", paket), std::nullopt);
  EXPECT_EQ(Baum(Fassung("1.0.0.0")), (std::map<std::string, std::string>{{"App", "haupt"}}));

  // The selection is not asked here; names the package lacks are skipped.
  Schreibe(Neu().TeilauswahlDatei(), R"({"ohne": ["Helfer"]})");
  vorgaben.Programme = std::vector<std::string>{"App", "Helfer", "Fehlt"};
  // Naming the starter does not install it: "velmar" is in the package but not in `Programme`, and
  // the tree below lacks it.
  vorgaben.Starter = "velmar";
  ASSERT_EQ(Archiv("2.0.0.0", paket), std::nullopt);
  EXPECT_EQ(Baum(Fassung("2.0.0.0")), (std::map<std::string, std::string>{{"App", "haupt"}, {"Helfer", "helfer"}}));
  ErwarteRechte(Fassung("2.0.0.0") / "Helfer", 0755u);
}

TEST_F(Aufnahme, DieTeilauswahlImArchiv) {
  const Ablage ablage = Neu();
  // Entries match whole path components without regard to case. "docs" removes "Docs/a.txt" and
  // "docs/b.txt" but leaves "DOCS.txt", which merely begins the same way; "lib/alt.so" removes
  // "lib/ALT.so" and leaves its neighbour.
  Schreibe(ablage.TeilauswahlDatei(), R"({"ohne": ["docs", "lib/alt.so"]})");
  ASSERT_EQ(Archiv("1.0.0.0", {{.name = "App", .inhalt = "x"},
                               {.name = "Docs/a.txt", .inhalt = "a"},
                               {.name = "docs/b.txt", .inhalt = "b"},
                               {.name = "DOCS.txt", .inhalt = "c"},
                               {.name = "lib/ALT.so", .inhalt = "d"},
                               {.name = "lib/neu.so", .inhalt = "e"}}),
            std::nullopt);
  // Both spellings of the folder go, as a file-by-file intake would fetch neither.
  EXPECT_EQ(Baum(Fassung("1.0.0.0")), (std::map<std::string, std::string>{{"App", "x"},
                                                                          {"DOCS.txt", "c"},
                                                                          {"lib", "<ordner>"},
                                                                          {"lib/neu.so", "e"}}));

  const auto vorher = Baum(ablage.Ort());
  // The selection now excludes the main program, in another spelling. The intake must refuse this
  // rather than install a version without its program.
  Schreibe(ablage.TeilauswahlDatei(), R"({"ohne": ["app"]})");
  EXPECT_EQ(Archiv("2.0.0.0", {{.name = "App", .inhalt = "x"}}),
            "Paket 2.0.0.0: App ist in der Teilauswahl ausgeschlossen.");
  auto nachher = Baum(ablage.Ort());
  // The test itself rewrote the selection after taking `vorher`, so that one entry is put back
  // before comparing. `at` throws if the snapshot lacks the file, where `[]` would quietly compare
  // with an empty text.
  nachher["teilauswahl.json"] = vorher.at("teilauswahl.json");
  EXPECT_EQ(nachher, vorher);
}

TEST_F(Aufnahme, EineFehlgeschlageneAufnahmeLaesstDieAblageWieSieWar) {
  const std::map<std::string, std::string> vorher = Vorhandenes();
  // Shared by the cases where the order or the verdict is at fault. An intake that is refused must
  // therefore leave the package file where it is, or the next case could not compute its checksum.
  const fs::path gueltig = Zip({{.name = "App", .inhalt = "neu"}});

  struct Fall {
    std::string name;
    // A function, so that a package is built only when its case runs, and trouble while building
    // it is reported under the name of that case.
    std::function<fs::path()> paket;
    std::string meldung;               // exact, or the beginning when `anfang`
    bool anfang = false;
    // Applied after a correct order has been made for the package, so that a case changes one
    // thing and the message can be traced to it.
    std::function<void(FassungsAuftrag&)> auftrag = {};
    std::optional<std::string> antwort = {};
    // False for the first three cases: a bad version name or a wrong checksum ends the intake
    // before the check is asked. The kind of archive is judged later, so even a text file with the
    // right checksum reaches the check.
    bool geprueft = true;               // whether the package check was asked
  };
  const auto datei = [this](const std::string& name, const std::string& inhalt) {
    Schreibe(tmp / name, inhalt);
    return tmp / name;
  };
  // Runs a host tool inside the temporary folder, so that the arguments can be bare file names;
  // `ergebnis` names the file the tool leaves there.
  const auto befehl = [this](const std::vector<std::string>& argumente, const std::string& ergebnis) {
    test::FuehreOderWirf(argumente, tmp.Pfad());
    return tmp / ergebnis;
  };
  // Ordered by how far the intake gets: order, checksum, verdict, archive format, member names,
  // main program. An uncompressed tar is refused by its format, while a gzip file without a tar
  // inside passes that step and fails when it is read, which is why only the start of its message
  // is compared. In the last case "App/x" makes "App" a folder, and a folder does not count as the
  // main program.
  const std::vector<Fall> faelle = {
      {"ungültige Fassung", [&] { return gueltig; }, "Ungültige Fassung 1.0.0.", false,
       [](FassungsAuftrag& a) { a.Fassung = "1.0.0"; }, {}, false},
      {"Pfad als Fassung", [&] { return gueltig; }, "Ungültige Fassung ../0.9.0.0.", false,
       [](FassungsAuftrag& a) { a.Fassung = "../0.9.0.0"; }, {}, false},
      {"falsche Prüfsumme", [&] { return gueltig; }, "Paket 1.0.0.0: Prüfsumme stimmt nicht.", false,
       [](FassungsAuftrag& a) { a.Sha256 = std::string(64, 'a'); }, {}, false},
      {"Prüfung lehnt ab", [&] { return gueltig; }, "Paket 1.0.0.0: Die Signatur fehlt.", false, {},
       "Die Signatur fehlt."},
      {"kein Archiv", [&] { return datei("text.paket", "hallo welt"); }, "Paket 1.0.0.0: Weder zip noch tar.gz."},
      {"tar ohne gzip", [&] { datei("App", "x"); return befehl({"tar", "-cf", "p.tar", "App"}, "p.tar"); },
       "Paket 1.0.0.0: Weder zip noch tar.gz."},
      {"gzip ohne tar", [&] { datei("t", std::string(1000, 'x')); return befehl({"gzip", "-k", "t"}, "t.gz"); },
       "Paket 1.0.0.0: ", true},
      {"leere Datei", [&] { return datei("leer.paket", ""); }, "Paket 1.0.0.0: ", true},
      {"ein Byte", [&] { return datei("eins.paket", "P"); }, "Paket 1.0.0.0: ", true},
      {"abgeschnittenes zip",
       [&] {
         // A zip keeps its central directory at the end. Half of the file still begins like a zip
         // but has lost that directory.
         std::string zip = Lies(Zip({{.name = "App", .inhalt = std::string(100000, 'x')}}));
         return datei("kurz.zip", zip.substr(0, zip.size() / 2));
       },
       "Paket 1.0.0.0: ", true},
      {"zip mit ../", [&] { return Zip({{.name = "App", .inhalt = "x"}, {.name = "../draussen", .inhalt = "x"}}); },
       "Paket 1.0.0.0: ", true},
      {"zip mit absolutem Namen",
       [&] { return Zip({{.name = "App", .inhalt = "x"}, {.name = (tmp / "absolut").string(), .inhalt = "x"}}); },
       "Paket 1.0.0.0: ", true},
      {"zip mit doppeltem Namen",
       [&] { return Zip({{.name = "App", .inhalt = "x"}, {.name = "App", .inhalt = "y"}}); },
       "Paket 1.0.0.0: „App“ steht doppelt im Paket."},
      // Another spelling is another name only where names differ by case.
      {"ohne Hauptprogramm", [&] { return Zip({{.name = AndereSchreibweise ? "app" : "Ap", .inhalt = "x"}}); },
       "Paket 1.0.0.0: App fehlt."},
      {"Hauptprogramm ist ein Ordner", [&] { return Zip({{.name = "App/x", .inhalt = "x"}}); },
       "Paket 1.0.0.0: App fehlt."},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const fs::path paket = fall.paket();
    FassungsAuftrag a = test::Archivauftrag("1.0.0.0", paket);
    if (fall.auftrag) fall.auftrag(a);
    // The fixture lives through the whole loop, so verdict and recorded calls are set afresh;
    // otherwise the refusal of one case would carry over to the following ones.
    antwort = fall.antwort;
    pruefungen.clear();

    const std::optional<std::string> meldung = Neu().AufnehmenAsync(paket, a, {});
    ErwarteMeldung(meldung, fall.meldung, fall.anfang);
    EXPECT_EQ(pruefungen.size(), fall.geprueft ? 1u : 0u);
    EXPECT_EQ(Baum(tmp / "ablage"), vorher);  // no "1.0.0.0", no ".teil", the rest unchanged
    // The snapshot covers the store alone. These two look at places outside it where a member with
    // "../" or an absolute name could have landed.
    EXPECT_FALSE(fs::exists(tmp / "draussen"));
    EXPECT_FALSE(fs::exists(tmp / "absolut"));
  }
}

TEST_F(Aufnahme, DieSelbeFassungNochEinmal) {
  // The work folder of the same version, left with a half-written program. If it were not cleared
  // first, "flach/App" or parts of it could turn up in the new version.
  const Ablage ablage = Neu();
  // A leftover of a crashed intake goes first.
  Schreibe(Fassung("1.0.0.0.teil") / "flach" / "App", "halb");
  ASSERT_EQ(Archiv("1.0.0.0", {{.name = "App", .inhalt = "eins"}, {.name = "nur-eins.txt", .inhalt = "x"}}),
            std::nullopt);
  EXPECT_EQ(Baum(ablage.Fassungen()), (std::map<std::string, std::string>{{"1.0.0.0", "<ordner>"},
                                                                          {"1.0.0.0/App", "eins"},
                                                                          {"1.0.0.0/nur-eins.txt", "x"}}));

  // Success replaces the folder as a whole.
  ASSERT_EQ(Archiv("1.0.0.0", {{.name = "App", .inhalt = "zwei"}}), std::nullopt);
  // "nur-eins.txt" is gone: the second package replaces the folder and is not merged into it.
  EXPECT_EQ(Baum(ablage.Fassungen()),
            (std::map<std::string, std::string>{{"1.0.0.0", "<ordner>"}, {"1.0.0.0/App", "zwei"}}));

  // A failure after the checks takes the earlier copy along, and only that one.
  ASSERT_EQ(Archiv("2.0.0.0", {{.name = "App", .inhalt = "andere"}}), std::nullopt);
  EXPECT_EQ(Archiv("1.0.0.0", {{.name = "kein-app", .inhalt = "x"}}), "Paket 1.0.0.0: App fehlt.");
  EXPECT_EQ(Baum(ablage.Fassungen()),
            (std::map<std::string, std::string>{{"2.0.0.0", "<ordner>"}, {"2.0.0.0/App", "andere"}}));
}

// What is unpacked is the package that was hashed and checked: the store holds
// it open from the checksum to the unpacking and unpacks the archive a check
// hands over. Another package put in its place by name meanwhile changes nothing.
TEST_F(Aufnahme, EntpacktWirdDasGepruefteOffenePaket) {
  for (const bool uebergeben : {true, false}) {
    SCOPED_TRACE(uebergeben ? "Archiv übergeben" : "kein Archiv übergeben");
    const fs::path paket = Zip({{.name = "App", .inhalt = "geprüft"}});
    const fs::path anderes = Zip({{.name = "App", .inhalt = "untergeschoben"}});
    // Replaces the fixture's check. It captures locals of this loop turn by reference, so it must
    // not be called after the turn ends; the next turn assigns a new one before its intake.
    vorgaben.Pruefung = [&](Paketdatei& datei, const FassungsAuftrag&, const std::string&, const std::string&) {
      // The archive is opened on the file the store already holds open, not by its name. In the
      // second turn nothing is handed over, and the store has to open the archive itself, again
      // from the held file.
      if (uebergeben) datei.Geprueft(ZipArchiv::Oeffne(datei.Datei()));
      std::error_code fehler;
      // From here on the path leads to the package holding "untergeschoben", while the open file
      // still refers to the old content. An intake that opened the package by name once more would
      // install the wrong bytes. The overload with an error code is used because a refusal must
      // not throw out of the check.
      fs::rename(anderes, paket, fehler);
      if (!system::AufWindows) {  // Windows may refuse to replace the open file
        EXPECT_FALSE(fehler) << fehler.message();
      }
      return std::optional<std::string>{};
    };
    const std::string fassung = uebergeben ? "1.0.0.0" : "2.0.0.0";
    // The order is computed before the intake starts and hence before the rename, so its checksum
    // belongs to the first package.
    ASSERT_EQ(Neu().AufnehmenAsync(paket, test::Archivauftrag(fassung, paket), {}), std::nullopt);
    EXPECT_EQ(Lies(Fassung(fassung) / "App"), "geprüft");
  }
}

// One pass: a check that reads the payload writes it into the work folder as it
// goes, on its own threads; the store adds what the check did not write (folders,
// the reserved members, a member left half-way) and reports a member it cannot
// write in archive order. Nothing appears under the version's name before both the
// checksum and the verdict allow it, and on every other outcome the work folder
// goes. A package read where it lies is hashed beside the check: a wrong checksum
// wins over the check's verdict.
TEST_F(Aufnahme, DieNutzlastWirdBeimPruefenEntpackt) {
  // "inhalt.json" lies outside "app/" and so does not appear in the installed version. The 100000
  // bytes of "a.so" give one thread clearly more to write than the others.
  const std::vector<Zipeintrag> gut = {{.name = "inhalt.json", .inhalt = "{}"},
                                       {.name = "app/", .inhalt = ""},
                                       {.name = "app/App", .inhalt = "programm"},
                                       {.name = "app/lib/a.so", .inhalt = std::string(100000, 'a')},
                                       {.name = "app/lib/b.so", .inhalt = "b"}};
  std::vector<Zipeintrag> schlecht = gut;
  schlecht.push_back({.name = "app/../draussen", .inhalt = "x"});
  struct Fall {
    const char* name;
    std::vector<Zipeintrag> eintraege;
    std::optional<std::string> urteil;
    std::optional<std::string> meldung;  // nothing: success
    bool halb = false;                   // the check leaves "app/lib/b.so" half-way
    bool vorOrt = false;                 // AufnehmenAsync on the open package
    bool falscheSumme = false;
    std::optional<std::string> bekannt = std::nullopt;  // the SHA-256 the writer of the file computed
  };
  // A message that ends in ": " is compared by its beginning, the others exactly. The last two
  // cases differ in what is wrong: in one the order carries a wrong checksum and the file must be
  // hashed to notice, in the other the order is right and the value passed in as known is wrong.
  const std::vector<Fall> faelle = {
      {"angenommen", gut, std::nullopt, std::nullopt},
      {"angenommen, ein Mitglied halb", gut, std::nullopt, std::nullopt, true},
      {"abgelehnt", gut, "nein", "Paket 1.0.0.0: nein"},
      {"angenommen, ein Name führt hinaus", schlecht, std::nullopt, "Paket 1.0.0.0: Eintrag „app/../draussen“: "},
      {"vor Ort", gut, std::nullopt, std::nullopt, false, true},
      {"vor Ort, falsche Prüfsumme", gut, std::nullopt, "Paket 1.0.0.0: Prüfsumme stimmt nicht.", false, true, true},
      // A checksum known from writing the file, and wrong: refused before the check.
      {"vor Ort, bekannte falsche Prüfsumme", gut, std::nullopt, "Paket 1.0.0.0: Prüfsumme stimmt nicht.", false, true,
       false, std::string(64, 'b')},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const fs::path paket = Zip(fall.eintraege);
    FassungsAuftrag auftrag = test::Archivauftrag("1.0.0.0", paket);
    if (fall.falscheSumme) auftrag.Sha256 = std::string(64, 'a');
    const fs::path roh = tmp / "ablage" / "fassungen" / "1.0.0.0.teil" / "roh";
    std::map<std::string, std::string> waehrendDerPruefung;
    bool geprueft = false;
    vorgaben.Pruefung = [&](Paketdatei& datei, const FassungsAuftrag&, const std::string&, const std::string&) {
      geprueft = true;
      ZipArchiv archiv = ZipArchiv::Oeffne(datei.Datei());
      Entpackziel* ziel = datei.Ziel();
      EXPECT_NE(ziel, nullptr);
      // One thread for each member, to show that the target accepts several members being written
      // at once.
      std::vector<std::jthread> faeden;
      for (const ZipArchiv::Eintrag& e : archiv.Eintraege()) {
        if (e.ordner || e.name == "inhalt.json") continue;
        // The entry is copied into the thread, because the loop variable is gone by the time the
        // thread may read it; archive and target are shared by reference and outlive the threads.
        faeden.emplace_back([&, e] {
          std::unique_ptr<Entpackziel::Mitglied> mitglied = ziel->Beginne(archiv, e);
          // The target may decline a member by returning null. The check then leaves it alone, and
          // it falls to the store to write or report it. Nothing may throw here, since an
          // exception leaving a thread function ends the process.
          if (!mitglied) return;
          const std::string bytes = *archiv.LiesGanz(e, 1 << 20);
          const bool halb = fall.halb && e.name == "app/lib/b.so";
          // In the half-way case the member is begun, gets no bytes and is dropped without Fertig.
          // The version must still hold "b" in the end, so the store may not mistake the begun
          // file for a complete one.
          mitglied->Schreibe(bytes.data(), halb ? 0 : bytes.size());
          if (!halb) mitglied->Fertig();
        });
      }
      // Destroying the threads joins them. This has to happen before the snapshot, which would
      // otherwise see files in the middle of being written, and before the archive is moved away,
      // which the threads still read from.
      faeden.clear();
      waehrendDerPruefung = Baum(tmp / "ablage");
      // Handed over only on acceptance; on a refusal the archive is closed when the check returns.
      if (!fall.urteil) datei.Geprueft(std::move(archiv));
      return fall.urteil;
    };
    std::optional<std::string> meldung;
    if (fall.vorOrt) {
      // The overload for a package that is already open reads it where it lies, and it alone takes
      // a known checksum here. The other branch passes a path.
      Paketdatei offen(paket);
      meldung = Neu().AufnehmenAsync(offen, auftrag, {}, fall.bekannt);
    } else {
      meldung = Neu().AufnehmenAsync(paket, auftrag, {});
    }
    if (fall.meldung) {
      ErwarteMeldung(meldung, *fall.meldung, fall.meldung->ends_with(": "));
      EXPECT_FALSE(fs::exists(Fassung("1.0.0.0")));
    } else {
      EXPECT_EQ(meldung, std::nullopt);
      EXPECT_EQ(Baum(Fassung("1.0.0.0")), (std::map<std::string, std::string>{{"App", "programm"},
                                                                            {"lib", "<ordner>"},
                                                                            {"lib/a.so", std::string(100000, 'a')},
                                                                            {"lib/b.so", "b"}}));
    }
    // The check runs in every case but the one with a known checksum. That includes the wrong
    // checksum in the order, as hashing goes on beside the check and its result comes too late to
    // prevent the call.
    EXPECT_EQ(geprueft, !fall.bekannt);
    if (!fall.halb && geprueft) {
      EXPECT_EQ(waehrendDerPruefung.count("fassungen/1.0.0.0"), 0u);
      // During the check the tree still has the archive's own layout, with "app/" in the path.
      // Only afterwards does the content of that folder become the version.
      EXPECT_EQ(waehrendDerPruefung["fassungen/1.0.0.0.teil/roh/app/App"], "programm");
    }
    EXPECT_FALSE(fs::exists(Fassung("1.0.0.0.teil")));
    EXPECT_FALSE(fs::exists(tmp / "ablage" / "fassungen" / "draussen"));
    // Clears a successful version, because a later case expects the name to be absent after its
    // failure.
    TryWeg(Fassung("1.0.0.0"));
  }
}

// Cancelled while the check writes into the work folder: the check's target sees
// it, the intake ends as cancelled and leaves no trace, read in place or not.
TEST_F(Aufnahme, AbbruchWaehrendDerPruefungRaeumtAuf) {
  for (const bool vorOrt : {false, true}) {
    SCOPED_TRACE(vorOrt ? "vor Ort" : "Kopie");
    const fs::path paket = Zip({{.name = "App", .inhalt = "x"}});
    std::stop_source stopp;
    vorgaben.Pruefung = [&](Paketdatei& datei, const FassungsAuftrag&, const std::string&, const std::string&) {
      EXPECT_FALSE(datei.Ziel()->Abbruch().stop_requested());
      // Stopping from inside the check makes the moment certain: the package has been opened and
      // the target exists. The next line shows that the target follows the caller's stop source
      // directly.
      stopp.request_stop();
      EXPECT_TRUE(datei.Ziel()->Abbruch().stop_requested());
      // The verdict is acceptance, so the exception that follows can come from the cancellation
      // alone.
      return std::optional<std::string>{};
    };
    try {
      if (vorOrt) {
        Paketdatei offen(paket);
        Neu().AufnehmenAsync(offen, test::Archivauftrag("1.0.0.0", paket), stopp.get_token());
      } else {
        Neu().AufnehmenAsync(paket, test::Archivauftrag("1.0.0.0", paket), stopp.get_token());
      }
      // Reached only if the intake returned normally, whatever message it gave.
      ADD_FAILURE() << "kein Abbruch";
    } catch (const Fehler& f) {
      EXPECT_EQ(f.Art(), Fehlerart::Abbruch);
    }
    // This was the first intake into an empty store, so even the folder above the versions must
    // not remain.
    EXPECT_FALSE(fs::exists(tmp / "ablage" / "fassungen"));
  }
}

TEST_F(Aufnahme, AbbruchEndetAlsAbbruchUndRaeumtAuf) {
  const fs::path paket = Zip({{.name = "App", .inhalt = "x"}});
  std::stop_source stopp;
  // Stopped before the intake begins: the check must not be called and no folder may be created.
  stopp.request_stop();
  try {
    Neu().AufnehmenAsync(paket, test::Archivauftrag("1.0.0.0", paket), stopp.get_token());
    ADD_FAILURE() << "kein Abbruch";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Abbruch);
  }
  EXPECT_TRUE(pruefungen.empty());
  EXPECT_FALSE(fs::exists(tmp / "ablage" / "fassungen"));
}

// ---- File-by-file mode ----

// The real folder source, with a record of what the intake asked it for.
class Aufgezeichnet : public IQuelle {
 public:
  explicit Aufgezeichnet(fs::path ordner) : quelle_(std::move(ordner)) {}
  Zielantwort ZielAsync(const std::string& rid, std::stop_token abbruch) override {
    return quelle_.ZielAsync(rid, std::move(abbruch));
  }
  using IQuelle::HolenAsync;
  // Notes the request before passing it on, so that a fetch that fails is recorded too. The
  // using-declaration above is needed because an override hides the base class's other overloads
  // of the same name.
  bool HolenAsync(const std::string& relativ, const fs::path& ziel, std::optional<std::uint64_t> hoechstens,
                  std::stop_token abbruch) override {
    anfragen.push_back({relativ, hoechstens});
    return quelle_.HolenAsync(relativ, ziel, hoechstens, std::move(abbruch));
  }
  bool BerichtAsync(const Starterbericht& bericht, std::stop_token abbruch) override {
    return quelle_.BerichtAsync(bericht, std::move(abbruch));
  }
  std::vector<std::pair<std::string, std::optional<std::uint64_t>>> anfragen;

 private:
  OrdnerQuelle quelle_;
};

// Adds a published source to the fixture. Its folder lies beside the store, so publishing or
// tampering with it leaves the store's snapshots alone. `quelle` is built from `tmp`, which exists
// by then because base members are constructed first.
class Einzeln : public Aufnahme {
 protected:
  // Calls the intake with a bare fetch function instead of a source object. Such a function is not
  // told the size of a file, which is why too many bytes lead to another message here than through
  // a source. Reported progress is appended, so tests with two intakes clear it in between.
  std::optional<std::string> Nimm(const test::Quellordner::Veroeffentlicht& v) {
    return Paketaufnahme(Neu()).AufnehmenEinzelnAsync(v.paket, v.auftrag, quelle.Holer(), {},
                                                      [this](std::int64_t n) { fortschritt.push_back(n); });
  }
  // Computes the expected checksum through a test helper and not through the code under test. The
  // probe file is overwritten on each call and lies outside the store.
  std::string ShaVon(const std::string& inhalt) {
    Schreibe(tmp / "sha-probe", inhalt);
    return test::Sha256Von(tmp / "sha-probe");
  }
  test::Quellordner quelle{tmp / "quelle"};
  std::vector<std::int64_t> fortschritt;
  // The sizes return in the progress expectations: "programm 1" has 10 bytes, "bibliothek 1" has
  // 12 and "doku" has 4.
  const std::vector<Quelldatei> eins = {{"App", "programm 1"}, {"lib/a.so", "bibliothek 1"}, {"docs/x.txt", "doku"}};
};

TEST_F(Einzeln, HoltJedeDateiUndLegtDasManifestAb) {
  const auto v = quelle.Veroeffentliche("1.0.0.0", eins);
  Aufgezeichnet ordnerquelle(quelle.Ordner());
  ASSERT_EQ(Neu().AufnehmenAsync(v.paket, v.auftrag, ordnerquelle, {},
                                 [this](std::int64_t n) { fortschritt.push_back(n); }),
            std::nullopt);

  // Each file asked for by its checksum, and never more of it than the manifest announces.
  using Anfrage = std::pair<std::string, std::optional<std::uint64_t>>;
  EXPECT_EQ(ordnerquelle.anfragen, (std::vector<Anfrage>{{"dateien/" + ShaVon("programm 1"), 10},
                                                         {"dateien/" + ShaVon("bibliothek 1"), 12},
                                                         {"dateien/" + ShaVon("doku"), 4}}));
  // Each file's bytes once; checked on threads of their own, the files report in the
  // order their checks end, which is not the manifest's.
  EXPECT_THAT(fortschritt, ::testing::UnorderedElementsAre(10, 12, 4));
  EXPECT_EQ(Lies(Fassung("1.0.0.0") / "lib/a.so"), "bibliothek 1");
  // Only the execute bits are compared: set for the main program, absent for the library.
  ErwarteRechte(Fassung("1.0.0.0") / "App", 0111u, 0111);
  ErwarteRechte(Fassung("1.0.0.0") / "lib/a.so", 0u, 0111);

  // The whole manifest in its canonical form.
  const Manifestergebnis veroeffentlicht = Fassungsbau::LiesManifest(v.paket);
  ASSERT_TRUE(veroeffentlicht.Manifest);
  // What is stored is the manifest written out again from its parsed form, not a copy of the
  // published bytes.
  EXPECT_EQ(Lies(Fassung("1.0.0.0") / ".velmar-manifest.json"), Fassungsmanifest::ZuJson(*veroeffentlicht.Manifest));
  EXPECT_EQ(Neu().Installiert(), std::vector<std::string>{"1.0.0.0"});
  EXPECT_FALSE(fs::exists(Fassung("1.0.0.0.teil")));
}

TEST_F(Einzeln, SkripteUndAusfuehrbareDateienWerdenAusfuehrbar) {
  if (system::AufWindows) {
    GTEST_SKIP() << "Windows kennt kein Recht zum Ausführen";
  }
  // The product's helper programs, named nowhere, by their first bytes.
  const std::vector<Quelldatei> dateien = {
      {"App", "programm"},
      {"bin/helfer.sh", "#!/bin/sh\necho hallo\n"},
      {"bin/elf", std::string("\x7F" "ELF\x02\x01\x01", 7)},
      {"bin/macho", std::string("\xCF\xFA\xED\xFE\x07", 5)},
      {"bin/universal", std::string("\xCA\xFE\xBA\xBE", 4)},
      {"lib/text.txt", "# kein Skript"},
      {"lib/kurz", "#"},
      {"lib/fast-elf", std::string("\x7F" "EL", 3)},
      {"lib/leer", ""},
  };
  // The files under "lib/" stop just short of a signature: "#" lacks the "!", "# kein Skript" has
  // a blank in its place, and 0x7F "EL" lacks the "F". The ELF texts are written as two literals
  // because a hex escape takes in every hex digit that follows, and the "E" would otherwise belong
  // to the escape.
  ASSERT_EQ(Nimm(quelle.Veroeffentliche("1.0.0.0", dateien)), std::nullopt);
  for (const Quelldatei& d : dateien) {
    // "App" holds plain text and no signature; it becomes executable because it is the main
    // program.
    const bool programm = d.pfad == "App" || d.pfad.starts_with("bin/");
    EXPECT_EQ(Rechte(Fassung("1.0.0.0") / d.pfad), programm ? 0755u : 0644u) << d.pfad;
  }
}

TEST_F(Einzeln, UnveraenderteDateienKommenAusDerAltenFassung) {
  ASSERT_EQ(Nimm(quelle.Veroeffentliche("1.0.0.0", eins)), std::nullopt);
  quelle.geholt.clear();
  fortschritt.clear();

  // The same content under a new name is copied too.
  const auto v = quelle.Veroeffentliche(
      "2.0.0.0", {{"App", "programm 1"}, {"lib/a.so", "bibliothek 2"}, {"docs/umbenannt.txt", "doku"}});
  ASSERT_EQ(Nimm(v), std::nullopt);
  EXPECT_EQ(quelle.geholt, std::vector<std::string>{ShaVon("bibliothek 2")});
  // Copied files count towards progress as well: 26 bytes are reported although only 12 were
  // fetched.
  EXPECT_EQ(fortschritt, (std::vector<std::int64_t>{10, 12, 4}));
  EXPECT_EQ(Lies(Fassung("2.0.0.0") / "docs/umbenannt.txt"), "doku");
  ErwarteRechte(Fassung("2.0.0.0") / "App", 0111u, 0111);
  EXPECT_EQ(Lies(Fassung("1.0.0.0") / "lib/a.so"), "bibliothek 1");
}

TEST_F(Einzeln, EineVeraenderteLokaleDateiWirdNichtStattdessenGeholt) {
  ASSERT_EQ(Nimm(quelle.Veroeffentliche("1.0.0.0", eins)), std::nullopt);
  // With the size unchanged the file still counts as a local candidate, and the difference shows
  // only when the copy is hashed. The intake then refuses instead of falling back to the source.
  Schreibe(Fassung("1.0.0.0") / "lib/a.so", "bibliothek X");  // same size, other bytes
  quelle.geholt.clear();
  const auto v = quelle.Veroeffentliche("2.0.0.0", eins);
  // Taken after the tampering: the altered file belongs to the state that must be found unchanged,
  // so the intake may not repair it either.
  const auto vorher = Baum(tmp / "ablage");

  EXPECT_EQ(Nimm(v), "Fassung 2.0.0.0: lib/a.so hat die falsche Prüfsumme – nicht ausgeführt.");
  EXPECT_TRUE(quelle.geholt.empty());
  EXPECT_EQ(Baum(tmp / "ablage"), vorher);
}

TEST_F(Einzeln, AusgeschlosseneDateienWerdenNichtGeholtAberVerzeichnet) {
  Schreibe(Neu().TeilauswahlDatei(), R"({"ohne": ["DOCS"]})");
  ASSERT_EQ(Nimm(quelle.Veroeffentliche("1.0.0.0", eins)), std::nullopt);
  EXPECT_EQ(quelle.geholt, (std::vector<std::string>{ShaVon("programm 1"), ShaVon("bibliothek 1")}));
  // The 4 bytes of the excluded document are not reported, so progress ends at 22 and not at 26.
  EXPECT_EQ(fortschritt, (std::vector<std::int64_t>{10, 12}));
  EXPECT_FALSE(fs::exists(Fassung("1.0.0.0") / "docs"));
  const Manifestergebnis abgelegt = Fassungsmanifest::Lies(Lies(Fassung("1.0.0.0") / ".velmar-manifest.json"));
  ASSERT_TRUE(abgelegt.Manifest);
  // The stored manifest keeps all three entries, including the file that is not on disk. Whoever
  // reads it must not conclude that every listed file exists.
  EXPECT_EQ(abgelegt.Manifest->DateienFuer("linux-x64")->size(), 3u);
}

TEST_F(Einzeln, EineFehlgeschlageneAufnahmeLaesstDieAblageWieSieWar) {
  const std::map<std::string, std::string> vorher = Vorhandenes();
  const std::string gut(64, 'a');
  // Assembles the JSON by hand, so that a case can contain a malformed checksum, an unsuitable
  // path or a different version.
  const auto manifest = [](const std::string& fassung, const std::string& dateien) {
    return R"({"produkt": "studio", "fassung": ")" + fassung + R"(", "rids": {"linux-x64": {"dateien": [)" +
           dateien + "]}}}";
  };
  const auto eintrag = [](const std::string& pfad, const std::string& sha, int groesse) {
    return R"({"pfad": ")" + pfad + R"(", "sha256": ")" + sha + R"(", "groesse": )" + std::to_string(groesse) + "}";
  };
  using Veroeffentlicht = test::Quellordner::Veroeffentlicht;
  const auto einfach = [&] { return quelle.Veroeffentliche("1.0.0.0", eins); };
  const auto neuesPaket = [&](const std::function<void(const fs::path&)>& schreibe) {
    Veroeffentlicht v = einfach();
    schreibe(v.paket);
    // The checksum is computed again after the package was rewritten. Without this each of these
    // cases would end at "Prüfsumme stimmt nicht" and not reach the fault it is about.
    v.auftrag.Sha256 = test::Sha256Von(v.paket);
    return v;
  };
  // The source serves other bytes for a file than the manifest announces.
  const auto quelleLiefert = [&](const std::string& inhalt, const std::string& stattdessen) {
    Veroeffentlicht v = einfach();
    // The file keeps the name of the original content's checksum, so the fetch succeeds and
    // package and manifest stay valid; only the bytes that arrive are wrong.
    Schreibe(quelle.Dateien() / ShaVon(inhalt), stattdessen);
    return v;
  };

  struct Fall {
    std::string name;
    std::function<Veroeffentlicht()> paket;
    std::string meldung;  // exact, or the beginning when `anfang`
    bool anfang = false;
    std::function<void(FassungsAuftrag&)> auftrag = {};
    std::optional<std::string> antwort = {};
    std::optional<std::string> teilauswahl = {};
    bool ueberQuelle = false;  // through the folder source instead of a fetch function
  };
  const std::vector<Fall> faelle = {
      {"ungültige Fassung", einfach, "Ungültige Fassung 1.0.0.0.0.", false,
       [](FassungsAuftrag& a) { a.Fassung = "1.0.0.0.0"; }},
      {"falsche Prüfsumme", einfach, "Manifest 1.0.0.0: Prüfsumme stimmt nicht.", false,
       [](FassungsAuftrag& a) { a.Sha256[0] = a.Sha256[0] == '0' ? '1' : '0'; }},
      {"Prüfung lehnt ab", einfach, "Manifest 1.0.0.0: Zertifikat gesperrt.", false, {}, "Zertifikat gesperrt."},
      {"kein zip", [&] { return neuesPaket([](const fs::path& p) { Schreibe(p, "PK kein zip"); }); },
       "Manifest 1.0.0.0: ", true},
      {"ohne manifest.json",
       [&] { return neuesPaket([](const fs::path& p) { test::BaueZip(p, {{.name = "x.json", .inhalt = "{}"}}); }); },
       "Manifest 1.0.0.0: manifest.json fehlt im Paket."},
      {"Manifest kein JSON", [&] { return quelle.PaketMitManifest("1.0.0.0", "{kaputt"); },
       "Manifest 1.0.0.0: Manifest ist kein gültiges JSON: ", true},
      {"Manifest mit falscher SHA-256",
       [&] { return quelle.PaketMitManifest("1.0.0.0", manifest("1.0.0.0", eintrag("App", "ABC", 1))); },
       "Manifest 1.0.0.0: linux-x64: „App“ hat keine gültige SHA-256."},
      {"Manifest mit unsicherem Pfad",
       [&] {
         return quelle.PaketMitManifest("1.0.0.0",
                                        manifest("1.0.0.0", eintrag("App", gut, 1) + "," + eintrag("../x", gut, 1)));
       },
       "Manifest 1.0.0.0: linux-x64: unsicherer Pfad „../x“."},
      {"andere Fassung",
       [&] { return quelle.PaketMitManifest("1.0.0.0", manifest("1.0.0.01", eintrag("App", gut, 1))); },
       "Manifest nennt Fassung 1.0.0.01 statt 1.0.0.0."},
      {"andere RID", [&] { return quelle.Veroeffentliche("1.0.0.0", eins, "win-x64"); },
       "Fassung 1.0.0.0 gibt es nicht für linux-x64."},
      {"Hauptprogramm ausgeschlossen", einfach, "Fassung 1.0.0.0: App ist in der Teilauswahl ausgeschlossen.", false,
       {}, {}, R"({"ohne": ["APP"]})"},
      {"Pflicht in anderer Schreibweise", [&] { return quelle.Veroeffentliche("1.0.0.0", {{"app", "x"}}); },
       "Fassung 1.0.0.0: App fehlt."},
      {"Datei fehlt in der Quelle",
       [&] {
         Veroeffentlicht v = einfach();
         // Removed after publishing, so the manifest still announces the file and the failure
         // comes from the fetch.
         fs::remove(quelle.Dateien() / ShaVon("bibliothek 1"));
         return v;
       },
       "Fassung 1.0.0.0: lib/a.so liess sich nicht laden."},
      {"andere Bytes gleicher Länge", [&] { return quelleLiefert("bibliothek 1", "bibliothek 2"); },
       "Fassung 1.0.0.0: lib/a.so hat die falsche Prüfsumme – nicht ausgeführt."},
      {"mehr Bytes", [&] { return quelleLiefert("doku", "doku und mehr"); },
       "Fassung 1.0.0.0: docs/x.txt hat die falsche Prüfsumme – nicht ausgeführt."},
      // A source is told the size and stops there.
      {"mehr Bytes aus der Quelle", [&] { return quelleLiefert("doku", "doku und mehr"); },
       "Fassung 1.0.0.0: docs/x.txt liess sich nicht laden.", false, {}, {}, {}, true},
      {"andere Bytes aus der Quelle", [&] { return quelleLiefert("doku", "DOKU"); },
       "Fassung 1.0.0.0: docs/x.txt hat die falsche Prüfsumme – nicht ausgeführt.", false, {}, {}, {}, true},
      {"weniger Bytes", [&] { return quelleLiefert("programm 1", ""); },
       "Fassung 1.0.0.0: App hat die falsche Prüfsumme – nicht ausgeführt."},
      {"Datei und Ordner gleichen Namens",
       [&] { return quelle.Veroeffentliche("1.0.0.0", {{"App", "x"}, {"lib", "y"}, {"lib/a.so", "z"}}); },
       "Fassung 1.0.0.0: ", true},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    // Starts from an empty source. A file altered or removed by the previous case would otherwise
    // still affect this one.
    fs::remove_all(quelle.Ordner());
    Veroeffentlicht v = fall.paket();
    if (fall.auftrag) fall.auftrag(v.auftrag);
    antwort = fall.antwort;
    const fs::path teilauswahl = Neu().TeilauswahlDatei();
    // Writes the selection of the case, or the original one where it has none. It is restored
    // after the intake and before the comparison, since this change is the test's own.
    Schreibe(teilauswahl, fall.teilauswahl.value_or(vorher.at("teilauswahl.json")));

    OrdnerQuelle ordnerquelle(quelle.Ordner());
    const std::optional<std::string> meldung =
        fall.ueberQuelle ? Neu().AufnehmenAsync(v.paket, v.auftrag, ordnerquelle, {}) : Nimm(v);
    ErwarteMeldung(meldung, fall.meldung, fall.anfang);
    Schreibe(teilauswahl, vorher.at("teilauswahl.json"));
    EXPECT_EQ(Baum(tmp / "ablage"), vorher);
  }
}

TEST_F(Einzeln, AbbruchWaehrendDesHolens) {
  const auto v = quelle.Veroeffentliche("1.0.0.0", eins);
  std::stop_source stopp;
  const Paketaufnahme::Holen holen = [&](const std::string& sha256, const fs::path& ziel, std::stop_token) {
    // The file arrives complete and the function reports success without looking at its stop
    // token, so it is the intake itself that must notice the request.
    fs::copy_file(quelle.Dateien() / sha256, ziel);
    stopp.request_stop();  // pressed while the file came in
    return true;
  };
  try {
    Paketaufnahme(Neu()).AufnehmenEinzelnAsync(v.paket, v.auftrag, holen, stopp.get_token());
    ADD_FAILURE() << "kein Abbruch";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Abbruch);
  }
  EXPECT_EQ(Baum(tmp / "ablage" / "fassungen"), (std::map<std::string, std::string>{}));
  // An empty fetch function is an error of the caller and is thrown; it is not returned as a
  // message like a faulty package.
  EXPECT_THROW(Paketaufnahme(Neu()).AufnehmenEinzelnAsync(v.paket, v.auftrag, Paketaufnahme::Holen{}, {}), Fehler);
}

TEST_F(Einzeln, LokaleDateienNimmtDieAeltesteFassungMitPassenderGroesse) {
  ASSERT_EQ(Nimm(quelle.Veroeffentliche("1.0.0.0", eins)), std::nullopt);
  ASSERT_EQ(Nimm(quelle.Veroeffentliche("2.0.0.0", {{"App", "programm 1"}, {"neu/a.so", "bibliothek 1"},
                                                    {"docs/y.txt", "doku"}, {"zwei.txt", "zwei"}})),
            std::nullopt);
  ASSERT_EQ(Archiv("3.0.0.0", {{.name = "App", .inhalt = "drei"}}), std::nullopt);  // no manifest: no files
  // Grows from 4 to 8 bytes and so no longer has the size its manifest names. The size decides
  // alone at this point, unlike a change of equal length, which is noticed later by its checksum.
  Schreibe(Fassung("1.0.0.0") / "docs/x.txt", "dokument");  // grown: not a candidate any more

  const Ablage ablage = Neu();
  EXPECT_EQ(Paketaufnahme(ablage).LokaleDateien(), (std::unordered_map<std::string, fs::path>{
                                        {ShaVon("programm 1"), Fassung("1.0.0.0") / "App"},
                                        {ShaVon("bibliothek 1"), Fassung("1.0.0.0") / "lib/a.so"},
                                        {ShaVon("doku"), Fassung("2.0.0.0") / "docs/y.txt"},
                                        {ShaVon("zwei"), Fassung("2.0.0.0") / "zwei.txt"}}));
  // An intake copies the file the map names: the grown one passed over, nothing fetched.
  quelle.geholt.clear();
  ASSERT_EQ(Nimm(quelle.Veroeffentliche("4.0.0.0", {{"App", "programm 1"}, {"doku.txt", "doku"}})), std::nullopt);
  EXPECT_TRUE(quelle.geholt.empty());
  EXPECT_EQ(Lies(Fassung("4.0.0.0") / "doku.txt"), "doku");

  // A stored manifest that no longer reads counts as no files.
  Schreibe(Fassung("1.0.0.0") / ".velmar-manifest.json", "{kaputt");
  EXPECT_EQ(Paketaufnahme(ablage).LokaleDateien().at(ShaVon("programm 1")), Fassung("2.0.0.0") / "App");
}

// ---- The same version folder on every system ----

// A version folder as lines, sorted: "{pfad}/" for a folder, "{pfad} {groesse} {sha256}"
// for a file, the SHA-256 by sha256sum; paths "/"-separated.
std::vector<std::string> Verzeichnis(const fs::path& ordner) {
  std::vector<std::string> zeilen;
  std::vector<fs::path> dateien;
  std::vector<std::string> namen;
  for (auto it = fs::recursive_directory_iterator(ordner); it != fs::recursive_directory_iterator(); ++it) {
    // Purely textual, so links are not resolved and the name stays relative to the folder that was
    // passed in.
    std::string name = dateien::Utf8(it->path().lexically_relative(ordner));
    if (system::AufWindows) std::replace(name.begin(), name.end(), '\\', '/');
    if (it->is_directory()) {
      zeilen.push_back(name + "/");
    } else {
      dateien.push_back(it->path());
      namen.push_back(name + " " + std::to_string(fs::file_size(it->path())));
    }
  }
  // All files are hashed in one call. `dateien` and `namen` are filled together, so index i stands
  // for the same file in both lists and in the result.
  const std::vector<std::string> werte = test::Sha256Von(dateien);
  for (std::size_t i = 0; i < namen.size(); ++i) zeilen.push_back(namen[i] + " " + werte[i]);
  // A directory iterator promises no order. Sorting by bytes puts "App" before "a/" and the names
  // beginning with "Ü" at the end, as in the expected listing.
  std::sort(zeilen.begin(), zeilen.end());
  return zeilen;
}

// One package taken in from a zip, from a tar.gz and file by file gives the very same
// version folder on every system: names beyond ASCII and with blanks, deep and empty
// folders, bytes a text mode would change (CR LF, ^Z, NUL) and a file across many
// buffers. The listing was made on Linux and is kept here; Windows must match it.
TEST_F(Aufnahme, JedesSystemLegtDieselbeFassungAn) {
  // The standard fixes the sequence of this engine for a given seed, so the large file is the same
  // everywhere. The letter is taken with % 26 because the results of the standard distributions
  // may differ between libraries, and the stored checksum would then not hold.
  std::mt19937 zufall(20260301);
  std::string gross(400000, '\0');
  for (char& c : gross) c = static_cast<char>('a' + zufall() % 26);
  // The text with the control characters needs its length of 22 spelled out, since it contains a
  // NUL at which a plain literal would end.
  const std::vector<Quelldatei> dateien = {
      {"App", "programm"},
      {"Übersicht/Grüße.txt", "Grüße aus Köln"},
      {"mit Leerzeichen/a b.txt", "a b"},
      {"a/b/c/d/e/tief.txt", "tief"},
      {"lib/leer.so", ""},
      {"lib/zeilen.txt", std::string("eins\r\nzwei\n\x1a drei\0vier", 22)},
      {"lib/gross.bin", gross},
  };
  // Sizes are bytes, not characters: "Grüße aus Köln" has 14 characters and 17 bytes in UTF-8. A
  // change to a file above, or to the seed, needs a new line here.
  const std::vector<std::string> erwartet = {
      "App 8 578f46357e6772555bcb3f991f6fa3907b4e3863a877edd033cbfcfc5be9ee66",
      "a/",
      "a/b/",
      "a/b/c/",
      "a/b/c/d/",
      "a/b/c/d/e/",
      "a/b/c/d/e/tief.txt 4 756bf0365598969f8b61567ed33e38cad61e2442fe9f88b99c3c227933ba3e8b",
      "leer/",
      "lib/",
      "lib/gross.bin 400000 4ace25a9eae3b33cddd753a8adc9a3f6ff9e3c2746ddb8939a1619a1cf9ad299",
      "lib/leer.so 0 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
      "lib/zeilen.txt 22 777949a8a84a447528205fb037fc1440fccd7059f809f97ccdfeadde8e6ab6ad",
      "mit Leerzeichen/",
      "mit Leerzeichen/a b.txt 3 c8687a08aa5d6ed2044328fa6a697ab8e96dc34291e8c2034ae8c38e6fcc6d65",
      "Übersicht/",
      "Übersicht/Grüße.txt 17 2777d72cb995ea5c9004acab23e5d09ffa4cad272349c891063d2a29a8fff866",
  };
  const auto ohneLeerenOrdner = [&] {
    std::vector<std::string> zeilen = erwartet;
    std::erase(zeilen, "leer/");
    return zeilen;
  };

  // Archive mode, from a zip of python's zipfile.
  std::vector<Zipeintrag> eintraege;
  for (const Quelldatei& d : dateien) eintraege.push_back({.name = d.pfad, .inhalt = d.inhalt});
  // An empty folder has no file whose path would imply it, so the zip must name it in an entry of
  // its own.
  eintraege.push_back({.name = "leer/", .inhalt = ""});
  ASSERT_EQ(Archiv("1.0.0.0", eintraege), std::nullopt);
  EXPECT_EQ(Verzeichnis(Fassung("1.0.0.0")), erwartet);

  // Archive mode, from a tar.gz of the host's tar made of the same tree.
  const fs::path baum = tmp / "baum";
  // A local vector bears the same name as the namespace; before "::" the language looks only for
  // namespaces and types, so the call still finds the function.
  for (const Quelldatei& d : dateien) Schreibe(baum / dateien::Pfad(d.pfad), d.inhalt);
  fs::create_directories(baum / "leer");
  const fs::path tgz = tmp / "paket.tgz";
  // Packing "." gives member names that begin with "./", so the intake must find "./App" at the
  // top level and install it as "App".
  test::FuehreOderWirf({"tar", "czf", tgz.string(), "-C", baum.string(), "."});
  ASSERT_EQ(Neu().AufnehmenAsync(tgz, test::Archivauftrag("2.0.0.0", tgz), {}), std::nullopt);
  EXPECT_EQ(Verzeichnis(Fassung("2.0.0.0")), erwartet);

  // File by file: the same files (a manifest lists no empty folder), and the stored
  // manifest beside them, whose line breaks are the system's own.
  test::Quellordner quelle(tmp / "quelle");
  const auto v = quelle.Veroeffentliche("3.0.0.0", dateien);
  ASSERT_EQ(Paketaufnahme(Neu()).AufnehmenEinzelnAsync(v.paket, v.auftrag, quelle.Holer(), {}), std::nullopt);
  // The listing describes the published files. The manifest is an addition of this way of intake
  // and would be an extra line.
  fs::remove(Fassung("3.0.0.0") / ".velmar-manifest.json");
  EXPECT_EQ(Verzeichnis(Fassung("3.0.0.0")), ohneLeerenOrdner());
}

// ---- Hashing and copying ----

TEST(Aufnahmedateien, ShaWieSha256sum) {
  test::TempOrdner tmp;
  std::mt19937 zufall(7);
  // 3145745 bytes: the 17 beyond three mebibytes make sure that the last piece read is not a full
  // one.
  std::string gross(3 * 1024 * 1024 + 17, '\0');  // across several read pieces
  for (char& c : gross) c = static_cast<char>(zufall());
  // The large content comes last and stays in the file, so the cancelled call below has more than
  // one piece of work before it.
  for (const std::string& inhalt : {std::string(), std::string("abc"), gross}) {
    Schreibe(tmp / "datei", inhalt);
    EXPECT_EQ(ShaAsync(tmp / "datei", {}), test::Sha256Von(tmp / "datei")) << inhalt.size();
  }

  std::stop_source stopp;
  stopp.request_stop();
  try {
    ShaAsync(tmp / "datei", stopp.get_token());
    ADD_FAILURE() << "kein Abbruch";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Abbruch);
  }
  // Skipping leaves the test at this point, which is why the FIFO part stands at the end.
  if (const auto grund = test::FifosFehlen()) GTEST_SKIP() << *grund;
  test::ErstelleFifo(tmp / "fifo");
  try {
    // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does
    // so here, so an implementation that simply opened it would hang the test.
    ShaAsync(tmp / "fifo", {});  // refused, never waited on
    ADD_FAILURE() << "FIFO gelesen";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::EinAusgabe);
  }
}

TEST(Aufnahmedateien, TryKopiereUeberschreibtUndMeldetFehlerAlsFalsch) {
  const UeblicheUmask umask;
  test::TempOrdner tmp;
  Schreibe(tmp / "von", "kurz");
  // Longer than the source on purpose: if the target were not shortened, the end of the old text
  // would remain behind "kurz".
  Schreibe(tmp / "nach", "viel laengerer alter inhalt");
  EXPECT_TRUE(TryKopiere(tmp / "von", tmp / "nach"));
  EXPECT_EQ(Lies(tmp / "nach"), "kurz");
  // A missing source and a missing target folder are both answered with false; neither may throw.
  EXPECT_FALSE(TryKopiere(tmp / "fehlt", tmp / "x"));
  EXPECT_FALSE(TryKopiere(tmp / "von", tmp / "kein/ordner/x"));

  if (system::AufWindows) {
    GTEST_SKIP() << "Windows kennt kein Recht zum Ausführen, und Wine legt keine symbolischen Links an";
  }
  // 0750 differs from what the mask would give a new file, and 022 takes nothing away from it, so
  // finding it again shows that the bits came from the source.
  fs::permissions(tmp / "von", fs::perms(0750));
  EXPECT_TRUE(TryKopiere(tmp / "von", tmp / "neu"));
  EXPECT_EQ(Rechte(tmp / "neu"), 0750u);  // a program stays a program
  // The link points to nothing. Writing through it would create "ziel-des-links", and the last
  // line looks for exactly that.
  fs::create_symlink(tmp / "ziel-des-links", tmp / "link");
  EXPECT_FALSE(TryKopiere(tmp / "von", tmp / "link"));  // never written through a link
  EXPECT_FALSE(fs::exists(tmp / "ziel-des-links"));
}

}  // namespace
}  // namespace velmar::aktualisierung
