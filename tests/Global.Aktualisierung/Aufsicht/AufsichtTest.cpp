#include "Global.Aktualisierung/Aufsicht/Aufsicht.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/Global.Aktualisierung/Aufnahmehilfe.h"
#include "Global.Paketvertrag/Namen.h"
#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Testprodukt.h"
#include "Testhilfe/WarteBis.h"
#include "Testhilfe/Zip.h"
#include "tests/Global.Aktualisierung/Vorgaben.h"
#include "Plattform/System.h"

namespace velmar::aktualisierung {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// No source of the system transmits reports (the folder and HTTPS sources refuse them
// at once), so the supervisor meets a source of the tests: its target is set by the
// test, packages are copied from a folder by the real folder source, and reports are
// recorded and accepted or refused as the test says.
class Testquelle final : public IQuelle {
 public:
  explicit Testquelle(fs::path ordner) : ordner_(std::move(ordner)) {}
  Zielantwort ziel{std::nullopt, true};
  bool annehmen = false;
  int zielfragen = 0;
  int holen = 0;
  std::vector<Starterbericht> berichte;

  Zielantwort ZielAsync(const std::string&, std::stop_token) override {
    ++zielfragen;
    return ziel;
  }
  using IQuelle::HolenAsync;
  bool HolenAsync(const std::string& relativ, const fs::path& ziel_, std::optional<std::uint64_t> hoechstens,
                  std::stop_token abbruch) override {
    ++holen;
    return ordner_.HolenAsync(relativ, ziel_, hoechstens, abbruch);
  }
  bool BerichtAsync(const Starterbericht& bericht, std::stop_token) override {
    berichte.push_back(bericht);
    return annehmen;
  }

 private:
  OrdnerQuelle ordner_;
};

// The product's own report; no product of the system gives one beside the start
// command's busy report, so the test says what it answers.
class Testnutzlast final : public INutzlastZustand {
 public:
  std::optional<NutzlastMeldung> antwort;
  std::optional<NutzlastMeldung> ZustandAsync(std::stop_token) override { return antwort; }
};

// The control of a launcher candidate, which the system leaves to its host.
class Testprobe final : public IStarterProbe {
 public:
  bool laeuft = false;
  std::optional<Herzschlag> schlag;
  std::vector<fs::path> gestartet;
  int beendet = 0;
  bool KandidatLaeuft() override { return laeuft; }
  void StarteKandidat(const fs::path& programm) override {
    gestartet.push_back(programm);
    laeuft = true;
  }
  void BeendeKandidat() override {
    ++beendet;
    laeuft = false;
  }
  std::optional<Herzschlag> LetzterHerzschlag() override { return schlag; }
};

// What a source names: the version and the address of its package.
FassungsAuftrag Ziel(const std::string& fassung) {
  return {fassung, "", "", "fassungen/" + fassung + "/linux-x64.paket", false};
}

const Zeitpunkt T0 = Zeitpunkt::AusIso("2026-03-01T10:00:00+01:00").value();

// The stores hold programs for this machine, so that the product really runs.
const std::string Eigene = Rid::Eigene();

// A store, a product and its supervisor; a test that runs several cases makes one per case.
struct Aufbau {
  test::TempOrdner tmp;
  Ablage ablage{test::Vorgaben(tmp / "studio", Eigene, "studio")};
  Kindprozess kind{tmp / "studio.log", "Studio", {}, true, {}, false};
  Testnutzlast nutzlast;
  Testquelle quelle{tmp / "quelle"};
  // Set before the first use of aufsicht(), which makes the supervisor with them.
  Aufsichtsvorgaben vorgaben{};
  std::optional<Aufsicht> gebaut;
  Aufsicht& aufsicht() {
    if (!gebaut) gebaut.emplace(ablage, kind, nutzlast, quelle, nullptr, std::nullopt, "Studio", vorgaben);
    return *gebaut;
  }

  // A version whose program is the test product doing `schritte`.
  void Installiere(const std::string& fassung, const std::string& schritte) {
    const fs::path ordner = ablage.Fassungsordner(fassung);
    fs::create_directories(ordner);
    fs::copy_file(test::Testprodukt(), ordner / ablage.Datei("studio"));
    test::Schreibe(ordner / "schritte.txt", schritte);
  }
  void Setze(const Stand& s) { ablage.SchreibeStand(Stand::Neu(s)); }
  Stand Jetzt() const { return *ablage.LiesStand(); }
  static Probe ProbeVon(const std::string& fassung, std::int32_t abstuerze = 0, Zeitpunkt seit = T0) {
    return {fassung, seit, abstuerze};
  }
  Rundenende Runde(Dauer seit) { return aufsicht().RundeAsync(T0 + seit, {}); }
  // Real time for a product that ends at once to be seen ended.
  void WarteAufEnde() {
    test::WarteBis([&] { return !kind.Laeuft(); }, 10s);
  }
  int Starts() const {
    const std::string t = kind.Protokoll(200);
    int n = 0;
    for (std::size_t p = t.find("gestartet"); p != std::string::npos; p = t.find("gestartet", p + 1)) ++n;
    return n;
  }
};

struct Aufsichtsfall : ::testing::Test, Aufbau {};

TEST_F(Aufsichtsfall, AbstuerzeAufProbeFuehrenZumRueckfall) {
  // A version that crashes and one whose program the system refuses to run: both count
  // a crash in every round that finds the product gone.
  for (const bool startbar : {true, false}) {
    Aufbau f;
    f.vorgaben.Neustartabstand = 0s;
    f.Installiere("1.0.0.0", "--haenge");
    f.Installiere("2.0.0.0", "--code\n1");
    if (!startbar) {
      const fs::path programm = f.ablage.Fassungsordner("2.0.0.0") / f.ablage.Datei("studio");
      if (system::AufWindows)
        test::Schreibe(programm, "kein Programm");  // Windows has no permission to execute to take away
      else
        fs::permissions(programm, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::remove);
    }
    f.Setze({.Aktiv = "2.0.0.0", .Vorher = "1.0.0.0", .Probe = ProbeVon("2.0.0.0")});

    for (int runde = 0; runde < 3; ++runde) {
      f.Runde(std::chrono::seconds(runde));
      f.WarteAufEnde();
      ASSERT_EQ(f.Jetzt().Probe->Abstuerze, runde) << startbar;
    }
    f.Runde(3s);
    EXPECT_EQ(f.Jetzt(), (Stand{.Aktiv = "1.0.0.0", .Gesperrt = {"2.0.0.0"}})) << startbar;
    EXPECT_EQ(f.aufsicht().Meldung(), "Rückfall von 2.0.0.0 auf 1.0.0.0: Studio 3-mal abgestürzt.");
    EXPECT_TRUE(f.kind.Laeuft());  // the fallback runs
    ASSERT_FALSE(f.quelle.berichte.empty());
    EXPECT_EQ(f.quelle.berichte.back().Meldung, f.aufsicht().Meldung());
    ASSERT_TRUE(f.aufsicht().Protokollauszug());
    EXPECT_NE(f.aufsicht().Protokollauszug()->find(startbar ? "[Starter] Studio endete mit 1." : "startet nicht"),
              std::string::npos)
        << *f.aufsicht().Protokollauszug();
    EXPECT_EQ(f.quelle.berichte.back().Protokoll, f.aufsicht().Protokollauszug());
  }
}

TEST_F(Aufsichtsfall, OhneProbeWirdNurNeuGestartetImNeustartabstand) {
  Installiere("1.0.0.0", "--code\n1");
  Setze({.Aktiv = "1.0.0.0"});
  const std::string vorher = test::Lies(ablage.StandDatei());
  vorgaben.Neustartabstand = 2s;
  for (int s = 0; s <= 5; ++s) {
    Runde(std::chrono::seconds(s));
    WarteAufEnde();
  }
  EXPECT_EQ(Starts(), 3);  // at 0, 2 and 4 seconds
  EXPECT_EQ(test::Lies(ablage.StandDatei()), vorher);
}

TEST_F(Aufsichtsfall, EndcodesGehoerenDemHost) {
  Installiere("1.0.0.0", "--code\n75");
  Setze({.Aktiv = "1.0.0.0", .Probe = ProbeVon("1.0.0.0")});
  vorgaben.Neustartabstand = 0s;
  vorgaben.Endcodes = {0, 75};
  Runde(0s);
  WarteAufEnde();
  Runde(1s);
  Runde(2s);
  EXPECT_EQ(Starts(), 1);
  EXPECT_EQ(kind.Exitcode(), 75);
  EXPECT_EQ(Jetzt().Probe->Abstuerze, 0);
}

TEST_F(Aufsichtsfall, StummNachDerAntwortfrist) {
  // 2.0.0.0 has no program, so it is never started and never answers.
  Installiere("1.0.0.0", "--haenge");
  fs::create_directories(ablage.Fassungsordner("2.0.0.0"));
  Setze({.Aktiv = "2.0.0.0", .Vorher = "1.0.0.0", .Probe = ProbeVon("2.0.0.0")});
  Runde(0s);
  EXPECT_EQ(aufsicht().Meldung(), "Kein Studio zum Starten.");
  EXPECT_FALSE(kind.Laeuft());
  Runde(3min - 100ms);
  EXPECT_EQ(Jetzt().Aktiv, "2.0.0.0");
  Runde(3min);
  EXPECT_EQ(aufsicht().Meldung(), "Rückfall von 2.0.0.0 auf 1.0.0.0: Studio antwortet nach 3 Minuten nicht.");
  EXPECT_EQ(Jetzt(), (Stand{.Aktiv = "1.0.0.0", .Gesperrt = {"2.0.0.0"}}));
  EXPECT_TRUE(kind.Laeuft());
}

TEST_F(Aufsichtsfall, BestandenMitMeldungNachDerDauer) {
  Installiere("2.0.0.0", "--haenge");
  Setze({.Aktiv = "2.0.0.0", .Vorher = "1.0.0.0", .Probe = ProbeVon("2.0.0.0")});
  nutzlast.antwort = NutzlastMeldung{};
  Runde(0s);
  Runde(10min - 1s);
  EXPECT_TRUE(Jetzt().Probe);
  Runde(10min);
  EXPECT_EQ(Jetzt(), (Stand{.Aktiv = "2.0.0.0", .Vorher = "1.0.0.0"}));
  EXPECT_EQ(aufsicht().Meldung(), "Fassung 2.0.0.0 ist gesund.");
  // The report follows in the same round: healthy, since the product runs without probation.
  ASSERT_FALSE(quelle.berichte.empty());
  EXPECT_TRUE(quelle.berichte.back().Gesund);
  EXPECT_EQ(quelle.berichte.back().Meldung, "Fassung 2.0.0.0 ist gesund.");
}

TEST_F(Aufsichtsfall, DienstpruefungAmEndeDerProbe) {
  struct Fall {
    bool starterErreicht;
    std::optional<std::string> aktiv;
  };
  for (const Fall& fall : {Fall{true, "1.0.0.0"}, Fall{false, "2.0.0.0"}}) {
    Aufbau f;
    f.nutzlast.antwort = NutzlastMeldung{.QuelleErreicht = false, .Beschaeftigt = false};
    f.Installiere("1.0.0.0", "--haenge");
    f.Installiere("2.0.0.0", "--haenge");
    f.Setze({.Aktiv = "2.0.0.0", .Vorher = "1.0.0.0", .Probe = ProbeVon("2.0.0.0")});
    f.quelle.ziel = {std::nullopt, fall.starterErreicht};
    f.Runde(0s);
    f.Runde(10min);
    EXPECT_EQ(f.Jetzt().Aktiv, fall.aktiv);
    EXPECT_FALSE(f.Jetzt().Probe);
    EXPECT_EQ(f.aufsicht().Meldung(), fall.starterErreicht
                                        ? "Rückfall von 2.0.0.0 auf 1.0.0.0: Studio erreicht den Dienst nicht "
                                          "(der Starter schon)."
                                        : "Fassung 2.0.0.0 ist gesund.");
  }
}

TEST_F(Aufsichtsfall, RueckfallOhneBereiteVorigeFassung) {
  // Without fallback, and with a fallback that is no longer installed.
  for (const std::optional<std::string>& vorher : {std::optional<std::string>{}, std::optional<std::string>{"1.0.0.0"}}) {
    Aufbau f;
    f.Installiere("2.0.0.0", "--haenge");
    const StandZeiger s = Stand::Neu({.Aktiv = "2.0.0.0", .Vorher = vorher, .Probe = ProbeVon("2.0.0.0", 3),
                                      .Gesperrt = {"0.5.0.0"}});
    f.ablage.SchreibeStand(s);
    f.aufsicht().RueckfallAsync(s, "Studio 3-mal abgestürzt", T0, {});
    EXPECT_EQ(f.Jetzt(), (Stand{.Aktiv = "2.0.0.0", .Vorher = vorher, .Gesperrt = {"0.5.0.0"}}));
    EXPECT_EQ(f.aufsicht().Meldung(),
              "Fassung 2.0.0.0 ist krank (Studio 3-mal abgestürzt), aber keine vorige Fassung liegt bereit.");
    EXPECT_TRUE(f.kind.Laeuft());
    EXPECT_EQ(f.quelle.berichte.size(), 1u);
    f.aufsicht().Anhalten();
    EXPECT_FALSE(f.kind.Laeuft());
  }
}

TEST_F(Aufsichtsfall, WartetAufDasEndeDerBeschaeftigungUndWechseltDann) {
  Installiere("1.0.0.0", "--haenge");
  Installiere("3.0.0.0", "--haenge");
  Setze({.Aktiv = "1.0.0.0", .Gesperrt = {"2.0.0.0"}});
  quelle.ziel = {Ziel("3.0.0.0"), true};
  nutzlast.antwort = NutzlastMeldung{.Beschaeftigt = true};
  Runde(0s);
  EXPECT_EQ(aufsicht().Meldung(), "Fassung 3.0.0.0 wartet, bis Studio nicht mehr beschäftigt ist.");
  EXPECT_EQ(Jetzt().Gesperrt, std::vector<std::string>{});  // the newer target lifted the block at once
  Runde(59s);
  EXPECT_EQ(quelle.zielfragen, 1);  // between queries the waiting target stays
  nutzlast.antwort = NutzlastMeldung{.Beschaeftigt = false};
  Runde(59s + 500ms);
  EXPECT_EQ(quelle.zielfragen, 1);
  EXPECT_EQ(quelle.holen, 0);  // installed already: nothing fetched
  EXPECT_EQ(aufsicht().Meldung(), "Umgeschaltet von 1.0.0.0 auf 3.0.0.0, Probe läuft.");
  EXPECT_EQ(Jetzt(), (Stand{.Aktiv = "3.0.0.0", .Vorher = "1.0.0.0",
                                            .Probe = ProbeVon("3.0.0.0", 0, T0 + 59s + 500ms)}));
  EXPECT_TRUE(kind.Laeuft());
  EXPECT_EQ(Starts(), 2);
  Runde(60s);  // a minute after the first query
  EXPECT_EQ(quelle.zielfragen, 2);
}

TEST_F(Aufsichtsfall, AuslaufNachDerFrist) {
  Installiere("1.0.0.0", "--haenge");
  Installiere("3.0.0.0", "--haenge");
  Setze({.Aktiv = "1.0.0.0"});
  std::vector<bool> signale;
  vorgaben.Auslauf = [&](bool an) { signale.push_back(an); };
  vorgaben.Auslauffrist = 5min;
  vorgaben.Abfrageabstand = 0s;
  quelle.ziel = {Ziel("3.0.0.0"), true};
  nutzlast.antwort = NutzlastMeldung{.Beschaeftigt = true};
  Runde(0s);
  Runde(5min - 1s);
  EXPECT_TRUE(signale.empty());
  Runde(5min);
  Runde(6min);
  EXPECT_EQ(signale, (std::vector<bool>{true, true}));
  EXPECT_EQ(aufsicht().Meldung(),
            "Fassung 3.0.0.0 wartet, bis Studio nicht mehr beschäftigt ist; Studio nimmt keine neue Arbeit mehr an.");
  nutzlast.antwort = NutzlastMeldung{.Beschaeftigt = false};
  Runde(7min);
  EXPECT_EQ(signale, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(Jetzt().Aktiv, "3.0.0.0");
}

TEST_F(Aufsichtsfall, WechselHoltDasPaketOderPausiert) {
  Installiere("1.0.0.0", "--haenge");
  Setze({.Aktiv = "1.0.0.0"});
  // 4.0.0.0 lies in the source as a package; 3.0.0.0 is named but missing there.
  const fs::path paket = tmp / "quelle" / "fassungen" / "4.0.0.0" / "linux-x64.paket";
  fs::create_directories(paket.parent_path());
  test::BaueZip(paket, {{.name = ablage.Datei("studio"), .inhalt = test::Lies(test::Testprodukt())}});
  quelle.ziel = {Ziel("3.0.0.0"), true};
  vorgaben.Abfrageabstand = 0s;
  Runde(0s);
  EXPECT_EQ(aufsicht().Meldung(), "Paket 3.0.0.0 liess sich nicht laden.");
  EXPECT_EQ(Jetzt(), (Stand{.Aktiv = "1.0.0.0"}));
  EXPECT_EQ(Starts(), 1);  // the product was not touched
  EXPECT_TRUE(kind.Laeuft());
  Runde(29min);
  EXPECT_EQ(quelle.holen, 1);  // paused
  Runde(30min);
  EXPECT_EQ(quelle.holen, 2);  // the pause is over

  quelle.ziel = {test::Archivauftrag("4.0.0.0", paket), true};
  Runde(31min);
  EXPECT_EQ(aufsicht().Meldung(), "Umgeschaltet von 1.0.0.0 auf 4.0.0.0, Probe läuft.");
  EXPECT_EQ(ablage.Installiert(), (std::vector<std::string>{"1.0.0.0", "4.0.0.0"}));
  EXPECT_EQ(Jetzt().Aktiv, "4.0.0.0");
  EXPECT_FALSE(fs::exists(ablage.Ort() / "laden-4.0.0.0.paket"));
  EXPECT_FALSE(fs::exists(ablage.Ort() / "laden-3.0.0.0.paket"));
}

TEST_F(Aufsichtsfall, WechselOhneAktiveFassungMitGedankenstrich) {
  Installiere("2.0.0.0", "--haenge");
  aufsicht().WechselnAsync(Stand::Leer(), Ziel("2.0.0.0"), T0, {});
  EXPECT_EQ(aufsicht().Meldung(), "Umgeschaltet von – auf 2.0.0.0, Probe läuft.");
  EXPECT_TRUE(kind.Laeuft());
}

TEST_F(Aufsichtsfall, BerichteImAbstandJeNachAntwort) {
  Installiere("1.0.0.0", "--haenge");
  Setze({.Aktiv = "1.0.0.0", .Gesperrt = {"0.9.0.0"}});
  Runde(0s);
  ASSERT_EQ(quelle.berichte.size(), 1u);
  const Starterbericht& b = quelle.berichte[0];
  EXPECT_EQ(b, (Starterbericht{.Rid = Eigene, .Aktiv = "1.0.0.0", .Gesund = true, .Installiert = {"1.0.0.0"},
                               .Gesperrt = {"0.9.0.0"}}));
  Runde(29s);
  EXPECT_EQ(quelle.berichte.size(), 1u);
  Runde(30s);  // refused: 30 seconds later
  EXPECT_EQ(quelle.berichte.size(), 2u);
  quelle.annehmen = true;
  Runde(60s);
  EXPECT_EQ(quelle.berichte.size(), 3u);
  Runde(60s + 5min - 1s);
  EXPECT_EQ(quelle.berichte.size(), 3u);
  Runde(60s + 5min);  // accepted: Berichtsabstand later
  EXPECT_EQ(quelle.berichte.size(), 4u);
}

TEST_F(Aufsichtsfall, SchlafVerschiebtDieProbe) {
  Installiere("2.0.0.0", "--haenge");
  Setze({.Aktiv = "2.0.0.0", .Vorher = "1.0.0.0", .Probe = ProbeVon("2.0.0.0", 0, T0 - 1h)});
  vorgaben.Schlafschwelle = 1min;
  nutzlast.antwort = NutzlastMeldung{};
  Runde(0s);  // the first round starts the probation now
  EXPECT_EQ(Jetzt().Probe->Seit, T0);
  Runde(1min);
  EXPECT_EQ(Jetzt().Probe->Seit, T0);  // a gap of exactly the threshold is no sleep
  Runde(1h + 1min);
  EXPECT_EQ(Jetzt().Probe->Seit, T0 + 1h);
  for (int m = 2; m <= 9; ++m) Runde(1h + std::chrono::minutes(m));
  Runde(1h + 10min - 1s);
  EXPECT_TRUE(Jetzt().Probe);
  Runde(1h + 10min);
  EXPECT_FALSE(Jetzt().Probe);
}

TEST_F(Aufsichtsfall, EinKaputterStandBleibtWieErIst) {
  Installiere("1.0.0.0", "--haenge");
  test::Schreibe(ablage.StandDatei(), "{\"aktiv\": \"1.0.0.0\", kaputt");
  // It reads as the empty state: nothing to start, and a target that cannot be fetched
  // changes nothing either.
  quelle.ziel = {Ziel("2.0.0.0"), true};
  vorgaben.Abfrageabstand = 0s;
  Runde(0s);
  EXPECT_EQ(aufsicht().Meldung(), "Paket 2.0.0.0 liess sich nicht laden.");
  quelle.ziel = {std::nullopt, true};
  Runde(1s);
  EXPECT_EQ(aufsicht().Meldung(), "Kein Studio zum Starten.");
  EXPECT_FALSE(kind.Laeuft());
  EXPECT_EQ(test::Lies(ablage.StandDatei()), "{\"aktiv\": \"1.0.0.0\", kaputt");
}

TEST_F(Aufsichtsfall, AngehaltenStartetNichts) {
  Installiere("1.0.0.0", "--haenge");
  Setze({.Aktiv = "1.0.0.0"});
  Runde(0s);
  EXPECT_TRUE(kind.Laeuft());
  aufsicht().Anhalten();
  EXPECT_FALSE(kind.Laeuft());
  EXPECT_EQ(Runde(1h), Rundenende::Weiter);
  EXPECT_FALSE(kind.Laeuft());
  EXPECT_EQ(Starts(), 1);
}

struct Selbstpruefung : Aufsichtsfall {
  Testprobe probe;
  AblageVorgaben v = [this] {
    AblageVorgaben w = test::Vorgaben(tmp / "studio", Eigene, "studio");
    w.Starter = "velmar";
    return w;
  }();
  Ablage ablageMitStarter{v};
  const std::string eigenes = std::string(64, 'e');
  Aufsicht pruefer{ablageMitStarter, kind, nutzlast, quelle, &probe, eigenes, "Studio"};
  fs::path Kandidat() const {
    return ablageMitStarter.Fassungsordner("1.0.0.0") / ablageMitStarter.Datei("velmar");
  }
};

TEST_F(Selbstpruefung, KandidatAufProbeUndUebergabe) {
  Installiere("1.0.0.0", "--haenge");
  test::Schreibe(Kandidat(), "neuer Starter");
  test::Schreibe(ablageMitStarter.Programm("velmar"), "alter Starter");
  const StandZeiger s = Stand::Neu({.Aktiv = "1.0.0.0"});
  ablage.SchreibeStand(s);
  pruefer.RundeAsync(T0, {});
  EXPECT_EQ(probe.gestartet, std::vector<fs::path>{Kandidat()});
  EXPECT_EQ(pruefer.Meldung(), "Neuer Starter aus 1.0.0.0 auf Probe.");
  ASSERT_FALSE(quelle.berichte.empty());
  EXPECT_EQ(quelle.berichte.back().Starter, std::string(12, 'e'));

  probe.schlag = Herzschlag{T0 + 10min - 31s, true};
  EXPECT_FALSE(pruefer.StarterPruefen(s, T0 + 10min));  // the heartbeat is too old
  probe.schlag = Herzschlag{T0 + 9min, true};
  EXPECT_FALSE(pruefer.StarterPruefen(s, T0 + 10min - 1s));  // the probation is not over
  probe.schlag = Herzschlag{T0 + 10min - 30s, true};
  EXPECT_EQ(pruefer.RundeAsync(T0 + 10min, {}), Rundenende::Neustart);
  EXPECT_EQ(test::Lies(ablageMitStarter.Programm("velmar")), "neuer Starter");
  EXPECT_EQ(probe.beendet, 1);
  EXPECT_FALSE(kind.Laeuft());
  EXPECT_EQ(pruefer.RundeAsync(T0 + 11min, {}), Rundenende::Weiter);  // stopped now
  EXPECT_FALSE(kind.Laeuft());
}

TEST_F(Selbstpruefung, EinGescheiterterKandidatWirdGesperrtUndNieWiederVersucht) {
  Installiere("1.0.0.0", "--haenge");
  test::Schreibe(Kandidat(), "neuer Starter");
  const std::string sha = Aufsicht::Sha(Kandidat());
  EXPECT_EQ(sha, test::Sha256Von(Kandidat()));
  StandZeiger s = Stand::Neu({.Aktiv = "1.0.0.0"});
  ablage.SchreibeStand(s);
  EXPECT_FALSE(pruefer.StarterPruefen(s, T0));
  probe.laeuft = false;  // the candidate died
  EXPECT_FALSE(pruefer.StarterPruefen(s, T0 + 1min));
  EXPECT_EQ(ablage.LiesStand()->Gesperrt, std::vector<std::string>{"waechter:" + sha});
  EXPECT_EQ(pruefer.Meldung(), "Neuer Starter aus 1.0.0.0 hat die Probe nicht bestanden; der alte bleibt.");
  EXPECT_FALSE(pruefer.StarterPruefen(ablage.LiesStand(), T0 + 2min));
  EXPECT_EQ(probe.gestartet.size(), 1u);

  // The running launcher's own file is never a candidate; nor is anything on probation.
  Aufsicht gleich{ablageMitStarter, kind, nutzlast, quelle, &probe, sha, "Studio"};
  EXPECT_FALSE(gleich.StarterPruefen(s, T0));
  EXPECT_FALSE(gleich.StarterPruefen(Stand::Neu({.Aktiv = "1.0.0.0", .Probe = ProbeVon("1.0.0.0")}), T0));
  EXPECT_EQ(probe.gestartet.size(), 1u);
}

}  // namespace
}  // namespace velmar::aktualisierung
