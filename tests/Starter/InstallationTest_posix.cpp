// Install, set-up and remove on one launcher environment in a temporary folder:
// a folder source filled by velmar-paket under the build's development root, the
// launcher's own package check, and the files each command leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Bauwerte.h"
#include "Global.Paketvertrag/Namen.h"
#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Global.Aktualisierung/Anmeldung/Verknuepfungen.h"
#include "Plattform/Einzig.h"
#include "Plattform/Fehler.h"
#include "Produktquelle.h"
#include "Studiodateien.h"
#include "Starter/Doppelklick.h"
#include "Starter/Hauptprogramm.h"
#include "Starter/Katalog.h"
#include "Starter/PaketpruefungDesStarters.h"
#include "Starter/Starterbefehle.h"
#include "Starterteile.h"
#include "Starterhilfe.h"
#include "Testhilfe/AndererNutzer.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::starter {
namespace {

namespace fs = std::filesystem;
using aktualisierung::Rid;
using aktualisierung::Verknuepfungen;
using test::Lies;
using test::Produktquelle;
using test::Schreibe;

// Keeps every step it is given.
class Mitschreiber : public IStarteranzeige {
 public:
  // The tests judge only the reported steps and the two closing pages, so showing the window
  // records nothing.
  void Zeige(const std::string&, const fs::path&, std::stop_source&) override {}
  // Records the step first and only then lets the planned failure out. The failing step is
  // therefore still in the list, and the exception runs into the install code that made the
  // report.
  void Report(const Installationsschritt& schritt) override {
    {
      // Held for the append alone: it is released before a planned failure is thrown. It guards
      // only the step list. The other fields have no lock, so set them before a run and read them
      // after it.
      std::lock_guard sperre(mutex_);
      schritte_.push_back(schritt);
    }
    // Compares the whole text, so the planned failure must name the step exactly, down to the
    // ellipsis. A step with any other text passes.
    if (wirft && schritt.Text == wirft->first) wirft->second();
  }
  // Keeps the facts for comparison and answers with the preset choice. An empty field after a run
  // means that this page was not shown.
  bool Fertig(const Installationsangaben& angaben) override {
    fertig = angaben;
    return starten;
  }
  // Joins the three arguments with "|" so that a test compares the whole page as one string, for
  // example "Velmar Studio|zu lang|<log path>".
  bool Fehler(const std::string& anzeigename, const std::string& text, const fs::path& protokoll) override {
    fehler = anzeigename + "|" + text + "|" + protokoll.string();
    return true;
  }
  bool starten = true;                        // the answer of the finished page
  // Fails the install where it reports this step, as a late failure inside it would.
  std::optional<std::pair<std::string, std::function<void()>>> wirft;
  std::optional<Installationsangaben> fertig;  // the finished page shown
  std::optional<std::string> fehler;           // the error page shown
  // Hands out a copy made under the lock, so a caller can walk it while further steps arrive. Each
  // call copies again: take iterators from one stored result, not from two calls.
  std::vector<Installationsschritt> Schritte() {
    std::lock_guard sperre(mutex_);
    return schritte_;
  }

 private:
  std::mutex mutex_;
  std::vector<Installationsschritt> schritte_;
};

// Dereferences the lookup unchecked, so these tests need a catalogue entry with exactly this name.
const Katalogeintrag& Studio() { return *Katalog::Finde("studio"); }

// Every file below the folder, as paths relative to it.
std::vector<std::string> Dateien(const fs::path& ordner) {
  // Directories are left out, so an empty folder does not show in the result. A test that cares
  // about one has to ask for it separately.
  std::vector<std::string> namen;
  // A folder that does not exist counts as empty. Without this line the iterator would throw.
  if (!fs::exists(ordner)) return namen;
  for (const auto& eintrag : fs::recursive_directory_iterator(ordner))
    if (!eintrag.is_directory()) namen.push_back(fs::relative(eintrag.path(), ordner).string());
  // The iterator gives no fixed order. Sorting lets callers compare whole lists with ==.
  std::sort(namen.begin(), namen.end());
  return namen;
}

// Gives each test a temporary home with its own source folder. The commands run through befehle_,
// while teile_ is built separately from an equal environment and looks at the same folders. What
// the tests read has therefore gone through the disk and not through memory shared with the
// commands.
class Installation : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no test has to ask again whether the
    // product source can be used.
    if (!Produktquelle::Bereit()) GTEST_SKIP() << "Diese Fassung trägt die Wurzel eines Herstellers.";
    fs::create_directories(quelle_);
  }

  // Keeps every location below the given home, so no run touches the real desktop or
  // configuration. It is static and takes the home as an argument, so a test can build further
  // environments. Passing "win-x64" checks the Windows names on this system.
  static Starterumgebung Umgebung(const fs::path& heim, std::string rid = Rid::Eigene()) {
    return {.Basis = heim / "basis",
            .Orte = {.Startmenue = {},
                     .Desktop = heim / "Desktop",
                     .Anwendungen = heim / "daten" / "applications",
                     .Konfiguration = heim / "konfiguration"},
            .Rid = std::move(rid),
            .Pruefung = PaketpruefungDesStarters(),
            .Registry = false};
  }

  // Returns nullopt on success and the error text otherwise. The source folder is named on each
  // call, so the result does not depend on a remembered one.
  std::optional<std::string> Installiere(bool desktop = true, IStarteranzeige* anzeige = nullptr,
                                         std::stop_token abbruch = {}) {
    // gtest allows one capture of stderr at a time. Each start needs its matching Get before the
    // next, which is why these helpers must not be called inside an open capture.
    testing::internal::CaptureStderr();
    auto fehler = befehle_.InstalliereAsync("studio", desktop, quelle_.string(), std::move(abbruch), anzeige);
    testing::internal::GetCapturedStderr();
    return fehler;
  }
  // Same contract as the install helper: nullopt when the product is gone, the error text when the
  // command refuses. It goes through the command's return value, so a test that expects an
  // exception calls the command directly.
  std::optional<std::string> Entferne() {
    testing::internal::CaptureStderr();
    auto fehler = befehle_.Entferne("studio");
    testing::internal::GetCapturedStderr();
    return fehler;
  }
  void Einrichten(const fs::path& programm) {
    testing::internal::CaptureStderr();
    befehle_.Einrichten(programm);
    testing::internal::GetCapturedStderr();
  }
  // Returns only the texts of the log entries, in file order, so exact comparisons do not depend
  // on the other parts of an entry. The log grows over a whole test: back() is the newest message,
  // and a comparison of the full list covers everything since the start.
  std::vector<std::string> Meldungen() const {
    std::vector<std::string> texte;
    const fs::path log = teile_.protokoll.Protokoll() / "starter.log";
    // Before the first message there may be no log, and the answer is then an empty list. Calling
    // back() on it would be undefined, so use it only after a command that logs.
    if (fs::exists(log))
      for (const auto& eintrag : test::LiesProtokoll(Lies(log))) texte.push_back(eintrag.Text);
    return texte;
  }

  const Systemorte& Orte() const { return befehle_.Umgebung().Orte; }
  fs::path Basis() const { return befehle_.Umgebung().Basis; }
  // The product's own folder. It holds the remembered source and the packages being loaded, and a
  // removal deletes it as a whole.
  fs::path Ort() const { return teile_.ablagen.ProduktOrt("studio"); }
  fs::path Anwendung() const { return Orte().Anwendungen / "velmar-studio.desktop"; }
  fs::path AufDemDesktop() const { return Orte().Desktop / "velmar-studio.desktop"; }
  fs::path MimePaket() const { return heim_ / "daten" / "mime" / "packages" / "velmar-studio.xml"; }

  // Must stay the first member: the three below are initialised from it in order of declaration,
  // and it is destroyed after them.
  test::TempOrdner heim_;
  const fs::path quelle_ = heim_ / "quelle";
  // Built from the same home as teile_ below. Change both calls together, or the tests would look
  // in folders the commands never use.
  Starterbefehle befehle_{Umgebung(heim_.Pfad())};
  const Starterteile teile_{Umgebung(heim_.Pfad())};
};

// Covers a first install from start to finish: the stored state, the files on disk, the shortcut
// facts, the log, the reported steps and the facts for the finished page.
TEST_F(Installation, LegtFassungVerknuepfungenUndDateitypenAn) {
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  Mitschreiber anzeige;
  // Stops here on failure and prints the log texts, since the returned text alone may not show how
  // far the install got.
  ASSERT_EQ(Installiere(true, &anzeige), std::nullopt) << testing::PrintToString(Meldungen());

  const auto stand = teile_.ablagen.NeueAblage(Studio()).LiesStand();
  EXPECT_EQ(stand->Aktiv, "1.0.0.0");
  // Must be an ASSERT: the next line dereferences the value.
  ASSERT_TRUE(stand->Probe);
  EXPECT_EQ(stand->Probe->Fassung, "1.0.0.0");
  EXPECT_EQ(Lies(Ort() / "quelle.txt"), quelle_.string());
  EXPECT_EQ(Lies(Basis() / "symbole" / "studio.png"), "png 1.0.0.0");
  // Packages are loaded under names beginning with "laden-". None may be left once the install has
  // ended.
  for (const std::string& name : Dateien(Ort())) EXPECT_FALSE(name.starts_with("laden-")) << name;

  // The shortcuts name the icon taken over from the version, the file types and the scheme.
  const auto verknuepfung = teile_.anmeldung.Verknuepfung(Studio());
  EXPECT_EQ(verknuepfung.Symbol, (Basis() / "symbole" / "studio.png").string());
  EXPECT_EQ(verknuepfung.Dateitypen, Studio().Dateitypen);
  EXPECT_EQ(verknuepfung.Schemata, Studio().Schemata);
  // With true as the last argument the list holds both the menu entry and the desktop one, in this
  // order.
  EXPECT_EQ(Verknuepfungen::Pfade(verknuepfung, Orte(), Rid::Eigene(), true),
            (std::vector<fs::path>{Anwendung(), AufDemDesktop()}));
  const std::string eintrag = test::StudioDesktopeintrag(Basis() / "velmar", Basis() / "symbole" / "studio.png");
  EXPECT_EQ(Lies(Anwendung()), eintrag);
  EXPECT_EQ(Lies(AufDemDesktop()), eintrag);
  EXPECT_EQ(Lies(MimePaket()), test::StudioMimePaket);

  // Compares the complete log, so an additional message would fail here too. The change of the
  // active version is logged before the closing message.
  EXPECT_EQ(Meldungen(), (std::vector<std::string>{"studio: – → 1.0.0.0 (Probe).",
                                                   "Velmar Studio 1.0.0.0 installiert in " + Ort().string() + "."}));
  const auto schritte = anzeige.Schritte();
  // Guards front(), [1] and back() below. Only the first two steps and the last are fixed; others
  // may lie between them.
  ASSERT_GE(schritte.size(), 3u);
  EXPECT_EQ(schritte.front(), (Installationsschritt{"Fragt nach der neuesten Fassung …", 0, 0}));
  EXPECT_EQ(schritte[1], (Installationsschritt{"Lädt Fassung 1.0.0.0 …", 0, 0}));
  EXPECT_EQ(schritte.back(), (Installationsschritt{"Legt die Verknüpfungen an …", 0, 0}));

  // Compares an optional with a value, so a missing result fails the check without being
  // dereferenced.
  EXPECT_EQ(teile_.anmeldung.Angaben("studio"),
            (Installationsangaben{"Velmar Studio", "1.0.0.0", Ort(), Basis() / "velmar",
                                  {Anwendung(), AufDemDesktop()}, Basis() / "protokoll" / "starter.log"}));
}

TEST_F(Installation, SchonInstalliertFragtKeineQuelleUndErneuertNur) {
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  ASSERT_EQ(Installiere(), std::nullopt);
  // Takes away the menu entry, the desktop entry and the file type package, so that whatever
  // exists after the second run was written by that run.
  fs::remove(Anwendung());
  fs::remove(AufDemDesktop());
  fs::remove(MimePaket());
  // A source that is gone is never asked.
  fs::rename(quelle_, heim_ / "weg");
  Mitschreiber anzeige;
  // Asks for no desktop shortcut this time. Success alone already shows that the renamed source
  // was not needed.
  ASSERT_EQ(Installiere(false, &anzeige), std::nullopt);

  EXPECT_EQ(teile_.ablagen.NeueAblage(Studio()).LiesStand()->Aktiv, "1.0.0.0");
  EXPECT_TRUE(fs::exists(Anwendung()));
  EXPECT_FALSE(fs::exists(AufDemDesktop()));  // not asked for this time
  EXPECT_TRUE(fs::exists(MimePaket()));
  // An exact list with one step: asking for the newest version or loading it would have added its
  // own step in front.
  EXPECT_EQ(anzeige.Schritte(), (std::vector<Installationsschritt>{{"Legt die Verknüpfungen an …", 0, 0}}));
  EXPECT_EQ(Meldungen().back(), "Velmar Studio 1.0.0.0 installiert in " + Ort().string() + ".");
  // The facts of the finished page list only the shortcuts that exist.
  EXPECT_EQ(teile_.anmeldung.Angaben("studio")->Verknuepfungen, std::vector<fs::path>{Anwendung()});
}

TEST_F(Installation, EinzeldateienMitGroessenImFortschritt) {
  const fs::path ordner = heim_ / "fassung";
  // The 300'000 given here returns below as the lower bound of every reported total.
  Produktquelle::BaueFassung(ordner, "1.0.0.0", false, 300'000);
  Produktquelle::VeroeffentlicheEinzeln(quelle_, ordner, "1.0.0.0");
  Mitschreiber anzeige;
  ASSERT_EQ(Installiere(true, &anzeige), std::nullopt) << testing::PrintToString(Meldungen());
  std::vector<Installationsschritt> mitGroesse;
  // Steps without a known size report 0 as their total, as the first install test shows. This
  // filter leaves those that count bytes.
  for (const auto& schritt : anzeige.Schritte())
    if (schritt.Gesamt > 0) mitGroesse.push_back(schritt);
  // Without this stop an empty list would pass the loop below unchecked, and the end iterator
  // would be dereferenced after it.
  ASSERT_FALSE(mitGroesse.empty());
  // Every byte step is the download's, within its expected total; the last one is complete.
  for (const auto& schritt : mitGroesse) {
    EXPECT_EQ(schritt.Text, "Lädt Fassung 1.0.0.0 …");
    EXPECT_LE(schritt.Fertig, schritt.Gesamt);
    EXPECT_GE(schritt.Gesamt, 300'000);
  }
  // Looks for the largest count instead of taking the last report, so the check does not depend on
  // the order in which reports arrive.
  const auto groesster = std::max_element(mitGroesse.begin(), mitGroesse.end(), [](const auto& a, const auto& b) {
    return a.Fertig < b.Fertig;
  });
  EXPECT_EQ(groesster->Fertig, groesster->Gesamt);
  EXPECT_EQ(teile_.ablagen.NeueAblage(Studio()).LiesStand()->Aktiv, "1.0.0.0");
}

// Runs each broken source in a home of its own. What counts is not only the error text but also
// what is left on disk afterwards.
TEST_F(Installation, FehlerLassenAllesWieEsWar) {
  struct Fall {
    std::string name;
    // Receives the freshly created, empty source folder and brings it into the state of the case.
    // Doing nothing gives the case of an empty source.
    std::function<void(const fs::path&)> quelle;
    std::string fehler;  // empty: the store's own text; "{quelle}" stands for the source folder
  };
  const std::string rid = Rid::Eigene();
  // The lambdas that capture by reference use rid, which must therefore outlive the list.
  const std::vector<Fall> faelle{
      {"leer", [](const fs::path&) {}, "Die Quelle nennt keine Fassung für " + rid + "."},
      {"fehlt", [](const fs::path& q) { fs::remove_all(q); },
       "Die Quelle ist nicht erreichbar: „{quelle}“: kein Ordner."},
      {"ohne Paket",
       [&](const fs::path& q) {
         Produktquelle::Veroeffentliche(q, "1.0.0.0", true);
         fs::remove(q / "fassungen" / "1.0.0.0" / (rid + ".paket"));
       },
       "Fassung 1.0.0.0 liess sich nicht laden."},
      {"verändertes Paket",
       [&](const fs::path& q) {
         Produktquelle::Veroeffentliche(q, "1.0.0.0", true);
         const fs::path paket = q / "fassungen" / "1.0.0.0" / (rid + ".paket");
         std::string bytes = Lies(paket);
         // Flips a single bit in the middle and keeps the length: in a package of 1000 bytes only
         // byte 500 changes. A check of the size alone would not notice it.
         bytes[bytes.size() / 2] ^= 0x20;
         Schreibe(paket, bytes);
       },
       ""},
  };
  for (const Fall& fall : faelle) {
    // Hides nothing from the other cases: home, commands and parts are new in every round, so a
    // remembered source or a log entry cannot carry over.
    test::TempOrdner heim;
    const fs::path quelle = heim / "quelle";
    fs::create_directories(quelle);
    fall.quelle(quelle);
    Starterbefehle befehle(Umgebung(heim.Pfad()));
    const Starterteile teile(Umgebung(heim.Pfad()));
    testing::internal::CaptureStderr();
    const auto fehler = befehle.InstalliereAsync("studio", true, quelle.string(), {}, nullptr);
    testing::internal::GetCapturedStderr();

    // Stops before *fehler is read below. A case that unexpectedly succeeds is named by its label.
    ASSERT_TRUE(fehler) << fall.name;
    if (!fall.fehler.empty()) {
      std::string erwartet = fall.fehler;
      // The 8 is the length of "{quelle}". The real path is known only now, because each round has
      // its own temporary folder. Texts without the placeholder stay as they are.
      if (const auto stelle = erwartet.find("{quelle}"); stelle != std::string::npos)
        erwartet.replace(stelle, 8, quelle.string());
      EXPECT_EQ(*fehler, erwartet) << fall.name;
    }
    const auto eintraege = test::LiesProtokoll(Lies(teile.protokoll.Protokoll() / "starter.log"));
    ASSERT_FALSE(eintraege.empty());
    // The text returned to the caller and the last log message must be the same, including the
    // case whose wording is left open above.
    EXPECT_EQ(eintraege.back().Text, *fehler) << fall.name;
    EXPECT_EQ(teile.ablagen.NeueAblage(Studio()).LiesStand()->Aktiv, std::nullopt) << fall.name;
    // Nothing but the remembered source and the log: no version, no package, no
    // shortcut. (The locks' files stay by design: a lock file is never removed.)
    auto dateien = Dateien(heim / "basis");
    // Removes exactly the two lock names of this product from the list. Any other file in that
    // folder would remain and fail the comparison.
    std::erase_if(dateien, [&](const std::string& d) {
      return d == "sperren/" + teile.sperren.Aufnahmesperre("studio") || d == "sperren/" + teile.sperren.Sperre("studio");
    });
    // The source is remembered even when it turns out to be unusable, so quelle.txt belongs to the
    // expected rest in every case, also where the source folder does not exist.
    EXPECT_EQ(dateien, (std::vector<std::string>{"produkte/studio/quelle.txt", "protokoll/starter.log"})) << fall.name;
    EXPECT_FALSE(fs::exists(heim / "daten")) << fall.name;
    EXPECT_FALSE(fs::exists(heim / "Desktop")) << fall.name;
  }
}

TEST_F(Installation, AbbruchBeimLaden) {
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  std::stop_source abbruch;
  // The stop is requested before the command starts, so the outcome does not depend on how fast
  // the loading runs.
  abbruch.request_stop();
  EXPECT_EQ(Installiere(true, nullptr, abbruch.get_token()), "Installation abgebrochen.");
  // The cancellation is the only message: no switch of the version was logged before it.
  EXPECT_EQ(Meldungen(), std::vector<std::string>{"Installation abgebrochen."});
  EXPECT_EQ(teile_.ablagen.NeueAblage(Studio()).LiesStand()->Aktiv, std::nullopt);
  EXPECT_FALSE(fs::exists(Anwendung()));
  // The next run completes it.
  EXPECT_EQ(Installiere(), std::nullopt);
  // The second call passes a fresh token by default, so the earlier request has no effect on it.
  EXPECT_TRUE(fs::exists(Anwendung()));
}

TEST_F(Installation, VollendetWasEinGetoeteterLaufLiegenLiess) {
  // A launcher killed after its intake, before it deleted the package and switched.
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  // A complete install comes first, so that the version's files are really there. The next two
  // steps turn it back into what a killed run leaves.
  ASSERT_EQ(Installiere(), std::nullopt);
  const auto ablage = teile_.ablagen.NeueAblage(Studio());
  // Empties only the stored state. The files of the version stay on disk, but nothing is marked
  // active.
  ablage.SchreibeStand(aktualisierung::Stand::Leer());
  // The content is no real package. The install below must nevertheless succeed and clear the file
  // away.
  Schreibe(Ort() / "laden-1.0.0.0.paket", "halb");

  ASSERT_EQ(Installiere(), std::nullopt);
  EXPECT_EQ(ablage.LiesStand()->Aktiv, "1.0.0.0");
  EXPECT_FALSE(fs::exists(Ort() / "laden-1.0.0.0.paket"));

  // Killed after the switch, before the icon was taken over: the next run takes it.
  fs::remove(Basis() / "symbole" / "studio.png");
  // Here the version is already active, so this run covers the short path without loading. It must
  // still restore the icon.
  ASSERT_EQ(Installiere(), std::nullopt);
  EXPECT_EQ(Lies(Basis() / "symbole" / "studio.png"), "png 1.0.0.0");
  // The line break in the search text pins the end of the value: a longer path that merely starts
  // the same way would not match.
  EXPECT_NE(Lies(Anwendung()).find("Icon=" + (Basis() / "symbole" / "studio.png").string() + "\n"),
            std::string::npos);
}

TEST_F(Installation, NamenDerRegistrierung) {
  EXPECT_EQ(Produktanmeldung::ProgIdPraefix(Studio()), "Velmar.Studio");
  // Works on a copy, so the shared catalogue entry stays unchanged for other tests.
  Katalogeintrag zwei = Studio();
  zwei.Produkt = "x-studio";
  zwei.Installer = std::nullopt;
  // Only the first letter is raised: "x-studio" becomes "X-studio", and the letter after the
  // hyphen stays small.
  EXPECT_EQ(Produktanmeldung::ProgIdPraefix(zwei), "Velmar.X-studio");
  EXPECT_EQ(teile_.anmeldung.Installer(zwei), std::nullopt);
  EXPECT_EQ(teile_.anmeldung.Installer(Studio()), Basis() / "installer" / "velmar-studio-installer");
  // Same home, other platform name: only the derived names change, here the ending ".exe" of the
  // installer copy.
  const Starterteile windows(Umgebung(heim_.Pfad(), "win-x64"));
  EXPECT_EQ(windows.anmeldung.Installer(Studio()), Basis() / "installer" / "velmar-studio-installer.exe");
  // Windows shortcuts carry no file types or schemes: the registry does.
  EXPECT_EQ(windows.anmeldung.Verknuepfung(Studio()).Dateitypen, std::nullopt);
  EXPECT_EQ(windows.anmeldung.Verknuepfung(Studio()).Schemata, std::nullopt);

  // The icon: the first extension of the system that is a file.
  const fs::path symbole = Basis() / "symbole";
  EXPECT_EQ(teile_.symbole.Symbol("studio"), std::nullopt);
  Schreibe(symbole / "studio.svg", "svg");
  EXPECT_EQ(teile_.symbole.Symbol("studio"), symbole / "studio.svg");
  Schreibe(symbole / "studio.png", "png");
  // The svg from before is still there, so this shows a rank and not just a find: png comes before
  // svg.
  EXPECT_EQ(teile_.symbole.Symbol("studio"), symbole / "studio.png");
  // Both png and svg exist at this point, and neither counts for Windows. Only the ico written
  // next does.
  EXPECT_EQ(windows.symbole.Symbol("studio"), std::nullopt);
  Schreibe(symbole / "studio.ico", "ico");
  EXPECT_EQ(windows.symbole.Symbol("studio"), symbole / "studio.ico");

  // The uninstall entry: the modify command only with an installer copy.
  const std::string starter = "\"" + (Basis() / "velmar").string() + "\"";
  auto eintrag = teile_.anmeldung.AppsEintrag("studio");
  ASSERT_TRUE(eintrag);
  EXPECT_EQ(*eintrag, (aktualisierung::Deinstallationseintrag{
                          "Velmar.studio", "Velmar Studio", (symbole / "studio.png").string(), std::nullopt,
                          starter + " --entferne studio", Ort().string(), std::nullopt, bauwerte::Herausgeber}));
  // Both files must go: with the png alone removed, the svg would be found next and the fallback
  // below would not be reached.
  fs::remove(symbole / "studio.png");
  fs::remove(symbole / "studio.svg");
  Schreibe(Basis() / "installer" / "velmar-studio-installer", "kopie");
  eintrag = teile_.anmeldung.AppsEintrag("studio");
  // Without an icon file the entry names the launcher program itself.
  EXPECT_EQ(eintrag->Symbol, (Basis() / "velmar").string());
  EXPECT_EQ(eintrag->Aendern, "\"" + (Basis() / "installer" / "velmar-studio-installer").string() + "\" --aendern");
  // A product the catalogue does not know gives no entry and no facts, instead of a failure.
  EXPECT_EQ(teile_.anmeldung.AppsEintrag("nix"), std::nullopt);
  EXPECT_EQ(teile_.anmeldung.Angaben("nix"), std::nullopt);
}

// Places files with similar names next to the product's own in each folder the removal works on,
// so that a match that is too wide is noticed.
TEST_F(Installation, EntferneNimmtNurDasEigeneWeg) {
  test::Schreibe(heim_ / "Downloads" / "velmar", "programm");
  Einrichten(heim_ / "Downloads" / "velmar");
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  ASSERT_EQ(Installiere(), std::nullopt);
  const fs::path symbole = Basis() / "symbole";
  // The own names are "studio" itself and "studio." with anything after it, so studio.alt.png
  // goes. "studio-x.png" and "studios.png" merely begin with the same letters and stay.
  for (const char* name : {"studio.svg", "studio", "studio.alt.png", "studio-x.png", "studios.png", "andere.png"})
    Schreibe(symbole / name, name);
  // Its name fits the pattern, but it is a directory, and the removal takes only files.
  fs::create_directories(symbole / "studio.d");
  Schreibe(Basis() / "installer" / "velmar-studio-installer", "kopie");
  Schreibe(Basis() / "protokoll" / "studio.log", "produktlog");
  Schreibe(Basis() / "produkte" / "andere" / "stand.json", "{}");
  Schreibe(Orte().Anwendungen / "velmar-andere.desktop", "[Desktop Entry]\n");
  Schreibe(Orte().Desktop / "velmar-andere.desktop", "[Desktop Entry]\n");
  Schreibe(heim_ / "daten" / "mime" / "packages" / "velmar-andere.xml", "<mime-info/>\n");
  // Read after the install and before the removal, to show that the removal leaves this file alone
  // byte for byte.
  const std::string mimeapps = Lies(Orte().Konfiguration / "mimeapps.list");

  ASSERT_EQ(Entferne(), std::nullopt);
  EXPECT_EQ(Meldungen().back(), "Velmar Studio entfernt.");
  EXPECT_FALSE(fs::exists(Ort()));
  EXPECT_FALSE(fs::exists(Anwendung()));
  EXPECT_FALSE(fs::exists(AufDemDesktop()));
  EXPECT_FALSE(fs::exists(MimePaket()));
  EXPECT_FALSE(fs::exists(Basis() / "installer" / "velmar-studio-installer"));
  const std::vector<std::string> bleibt{"andere.png", "studio-x.png", "studios.png"};
  EXPECT_EQ(Dateien(symbole), bleibt);
  // Needs its own check, because the list compared above contains no directories.
  EXPECT_TRUE(fs::is_directory(symbole / "studio.d"));
  // The launcher, its scheme, the logs and the other product stay.
  const auto nachher = Dateien(heim_.Pfad());
  for (const fs::path& da :
       {Basis() / "velmar", Basis() / "protokoll" / "starter.log", Basis() / "protokoll" / "studio.log",
        Basis() / "produkte" / "andere" / "stand.json", Orte().Anwendungen / "velmar-starter.desktop",
        Orte().Anwendungen / "velmar-andere.desktop", Orte().Desktop / "velmar-andere.desktop",
        heim_ / "daten" / "mime" / "packages" / "velmar-andere.xml"})
    EXPECT_TRUE(fs::exists(da)) << da;
  EXPECT_EQ(Lies(Orte().Konfiguration / "mimeapps.list"), mimeapps);

  // Again: everything is gone already, and that is no failure.
  ASSERT_EQ(Entferne(), std::nullopt);
  EXPECT_EQ(Dateien(heim_.Pfad()), nachher);
  EXPECT_EQ(Meldungen().back(), "Velmar Studio entfernt.");
}

// Every step of the removal reports its failure: an icon folder that cannot be listed
// (here for want of the right to read it) is no "entfernt".
TEST_F(Installation, EntferneMeldetEinenUnlesbarenSymbolordner) {
  const fs::path symbole = Basis() / "symbole";
  Schreibe(symbole / "studio.png", "png");
  // Everything else is open to the other user, so that the icon folder is the one step that fails.
  fs::permissions(heim_.Pfad(), fs::perms(0755));
  // Write and search without read: a file can still be reached by its name, but the folder cannot
  // be listed.
  fs::permissions(symbole, fs::perms(0333));
  // The outcome leaves the block as a number: 10 for a failure of kind Zugriff, 11 for any other
  // Fehler, 0 if the removal claims success. A plain yes or no would hide a failure of the wrong
  // kind.
  const int ergebnis = test::AlsGewoehnlicherNutzer([&] {
    try {
      befehle_.Entferne("studio");
    } catch (const Fehler& f) {
      return f.Art() == Fehlerart::Zugriff ? 10 : 11;
    }
    return 0;
  });
  // Gives the rights back before anything is asserted, so that the icon can be looked up and the
  // temporary folder can be cleared.
  fs::permissions(symbole, fs::perms::owner_all);
  EXPECT_EQ(ergebnis, 10) << "the removal passed over the folder it could not list";
  EXPECT_TRUE(fs::exists(symbole / "studio.png"));
}

TEST_F(Installation, EntferneNichtWaehrendEinStarterDasProduktHaelt) {
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  ASSERT_EQ(Installiere(), std::nullopt);
  // Takes the product's lock as a running launcher would. The variable keeps it until the end of
  // the test, so it must not become a temporary.
  const auto sperre = Einzig::Versuche(teile_.sperren.Sperrordner(), teile_.sperren.Sperre("studio"));
  ASSERT_TRUE(sperre);
  // Listed after the lock is taken, so that the lock's file appears in both lists and does not
  // count as a change.
  const auto vorher = Dateien(heim_.Pfad());
  // Returned as a text and not thrown. The same text must be the last one in the log.
  EXPECT_EQ(Entferne(), "Velmar Studio läuft noch.");
  EXPECT_EQ(Meldungen().back(), "Velmar Studio läuft noch.");
  auto nachher = Dateien(heim_.Pfad());
  EXPECT_EQ(nachher, vorher);
}

TEST_F(Installation, EinrichtenKopiertNieDenStarterAufSichSelbst) {
  // A name with a copy number, as a browser gives a second download. The installed launcher is
  // called "velmar" all the same.
  const fs::path heruntergeladen = heim_ / "Downloads" / "velmar-studio (2)";
  Schreibe(heruntergeladen, "#!/bin/sh\necho starter 1\n");
  fs::permissions(heruntergeladen, fs::perms::owner_all);
  Einrichten(heruntergeladen);
  const fs::path starter = Basis() / "velmar";
  EXPECT_EQ(Lies(starter), Lies(heruntergeladen));
  // Checks the right to execute separately, since equal content alone would not make the copy
  // startable.
  EXPECT_NE(fs::status(starter).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(Meldungen(), std::vector<std::string>{"Eingerichtet in " + Basis().string() + "."});
  const std::string schema = Lies(Orte().Anwendungen / "velmar-starter.desktop");
  EXPECT_NE(schema.find("MimeType=x-scheme-handler/velmar;"), std::string::npos) << schema;
  EXPECT_NE(Lies(Orte().Konfiguration / "mimeapps.list").find("x-scheme-handler/velmar=velmar-starter.desktop\n"),
            std::string::npos);

  // The installed launcher itself, through a link, a hard link or a path with
  // "..": the same file, so nothing is copied (a copy onto itself would empty it).
  fs::create_symlink(starter, heim_ / "link");
  fs::create_directory_symlink(Basis(), heim_ / "ordnerlink");
  fs::create_hard_link(starter, heim_ / "hart");
  // Five ways to the same file. The hard link has a name and path of its own, so comparing
  // resolved paths would not be enough to recognise it.
  for (const fs::path& selbst : {starter, heim_ / "link", heim_ / "ordnerlink" / "velmar", heim_ / "hart",
                                 Basis() / ".." / "basis" / "velmar"}) {
    Einrichten(selbst);
    EXPECT_EQ(Lies(starter), "#!/bin/sh\necho starter 1\n") << selbst;
    // The exact list also rules out a leftover from a copy that was begun under another name.
    EXPECT_EQ(Dateien(Basis()), (std::vector<std::string>{"protokoll/starter.log", "velmar"})) << selbst;
  }
  EXPECT_TRUE(teile_.einrichtung.IstDerStarter(heim_ / "link"));

  // Another file whose name differs only in letter case is another program on
  // Linux: it is copied. (Windows file names ignore letter case.)
  const fs::path gross = Basis() / "Velmar";
  Schreibe(gross, "#!/bin/sh\necho starter 2\n");
  // Both names now exist side by side in one folder, and the question must be answered by the file
  // and not by its spelling.
  EXPECT_FALSE(teile_.einrichtung.IstDerStarter(gross));
  Einrichten(gross);
  EXPECT_EQ(Lies(starter), "#!/bin/sh\necho starter 2\n");
  const Starterteile windows(Umgebung(heim_.Pfad(), "win-x64"));
  // No file of this name was created, so here the names alone decide, without regard to letter
  // case.
  EXPECT_TRUE(windows.einrichtung.IstDerStarter(Basis() / "VELMAR.EXE"));
}

TEST_F(Installation, DoppelklickFolgtDerAnzeige) {
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  test::Schreibe(heim_ / "Downloads" / "velmar-studio", "programm");
  // Remembered before: the flow itself names no source.
  Schreibe(Ort() / "quelle.txt", quelle_.string());
  const auto& studio = Studio();
  // Shared by all the runs below. A stop request cannot be taken back, so the cancelled run has to
  // remain the last one.
  std::stop_source abbruch;

  // Closed without starting: installed, with its desktop shortcut, nothing started.
  Mitschreiber geschlossen;
  // Answers "do not start" on the finished page. The flow then ends with 0 and needs no startable
  // program.
  geschlossen.starten = false;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Doppelklick::AusfuehrenAsync(befehle_, studio, heim_ / "Downloads" / "velmar-studio", abbruch, geschlossen),
            0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(geschlossen.Schritte().front(), (Installationsschritt{"Richtet den Starter ein …", 0, 0}));
  // The page must show the same facts that can be read back from disk afterwards, shortcuts
  // included.
  EXPECT_EQ(geschlossen.fertig, teile_.anmeldung.Angaben("studio"));
  EXPECT_EQ(geschlossen.fehler, std::nullopt);
  EXPECT_TRUE(fs::exists(AufDemDesktop()));
  // The set-up copied the file given as the own path, recognisable by its content.
  EXPECT_EQ(Lies(Basis() / "velmar"), "programm");

  // An error: the error page with the text and the log, exit code 1.
  Entferne();
  // The removal above deleted the product folder together with the remembered source, so it is
  // written anew, this time naming a folder that does not exist.
  Schreibe(Ort() / "quelle.txt", (heim_ / "fehlt").string());
  Mitschreiber fehler;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Doppelklick::AusfuehrenAsync(befehle_, studio, heim_ / "Downloads" / "velmar-studio", abbruch, fehler), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(fehler.fehler, "Velmar Studio|Die Quelle ist nicht erreichbar: „" + (heim_ / "fehlt").string() +
                               "“: kein Ordner.|" + (Basis() / "protokoll" / "starter.log").string());
  EXPECT_EQ(fehler.fertig, std::nullopt);

  // Without an own path the set-up cannot run: that too is the error page.
  Mitschreiber ohnePfad;
  testing::internal::CaptureStderr();
  // Passes no own path. The run ends in the set-up, so the unusable source remembered above is not
  // what gets reported.
  EXPECT_EQ(Doppelklick::AusfuehrenAsync(befehle_, studio, std::nullopt, abbruch, ohnePfad), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ohnePfad.fehler,
            "Velmar Studio|Eigener Pfad unbekannt.|" + (Basis() / "protokoll" / "starter.log").string());

  // A failure of a kind no command handles, late in the install (a path too long
  // for a shell link, a file held open): the error page and the log name it, and
  // the flow ends abnormally as before.
  Schreibe(Ort() / "quelle.txt", quelle_.string());
  struct Spaet {
    const char* name;
    std::function<void()> wirf;
    std::string text;
  };
  // One failure of the program's own type and one from the standard library, which the flow has to
  // treat alike. In the second round the version may already be active; the step that fails is
  // reported in that case too.
  for (const Spaet& spaet : {Spaet{"Argument", [] { throw Fehler(Fehlerart::Argument, "Pfad zu lang."); }, "Pfad zu lang."},
                             Spaet{"Fremd", [] { throw std::length_error("zu lang"); }, "zu lang"}}) {
    SCOPED_TRACE(spaet.name);
    Mitschreiber spaeterFehler;
    // Must match the text of the last install step. With a different text nothing would be thrown
    // and the run would end normally.
    spaeterFehler.wirft.emplace("Legt die Verknüpfungen an …", spaet.wirf);
    testing::internal::CaptureStderr();
    // A different exit code from the 1 of an ordinary error, although the same error page is
    // shown.
    EXPECT_EQ(Doppelklick::AusfuehrenAsync(befehle_, studio, heim_ / "Downloads" / "velmar-studio", abbruch,
                                           spaeterFehler),
              AbnormalesEnde);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(spaeterFehler.fehler, "Velmar Studio|" + spaet.text + "|" + (Basis() / "protokoll" / "starter.log").string());
    EXPECT_EQ(spaeterFehler.fertig, std::nullopt);
    EXPECT_EQ(Meldungen().back(), spaet.text);
  }
  // Clears the product away, so that the cancelled run begins without an installed version.
  Entferne();

  // Cancelled in the display: 1 and no further page.
  Mitschreiber abgebrochen;
  abbruch.request_stop();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Doppelklick::AusfuehrenAsync(befehle_, studio, heim_ / "Downloads" / "velmar-studio", abbruch, abgebrochen),
            1);
  testing::internal::GetCapturedStderr();
  // Neither page may appear: the user has cancelled and needs no notice of it. Only the log keeps
  // the text.
  EXPECT_EQ(abgebrochen.fertig, std::nullopt);
  EXPECT_EQ(abgebrochen.fehler, std::nullopt);
  EXPECT_EQ(Meldungen().back(), "Installation abgebrochen.");
}

}  // namespace
}  // namespace velmar::starter
