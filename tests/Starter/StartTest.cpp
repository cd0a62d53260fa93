// The start command through the built launcher: real launcher processes on a
// folder source that velmar-paket filled with versions signed under the build's
// development root, and a product that records how it was called.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Plattform/Pfadtext.h"
#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Paketvertrag/Namen.h"
#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Plattform/System.h"
#include "Startnutzer.h"
#include "Testhilfe/Rohserver.h"
#include "Testhilfe/Signal.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {
namespace {

TEST_F(Start, VorladenUmschaltenProbeRueckfallUndSperre) {
  Nutzer nutzer;
  Produktquelle::Veroeffentliche(nutzer.Quelle(), "1.0.0.0", true);

  // Nothing installed: the start installs first, which switches to the version and
  // puts it on probation, sets up the launcher (the build's copy was never set up)
  // before the shortcuts name it, and then runs it.
  nutzer.Ende(0);
  EXPECT_EQ(nutzer.StarteStudio({"a.sln"}), 0);
  auto meldungen = nutzer.Meldungen();
  ASSERT_EQ(meldungen.size(), 3u);
  EXPECT_EQ(meldungen[0], "studio: – → 1.0.0.0 (Probe).");
  EXPECT_EQ(meldungen[1], "Eingerichtet in " + dateien::Utf8(nutzer.Basis()) + ".");
  EXPECT_EQ(meldungen[2], "Velmar Studio 1.0.0.0 installiert in " + dateien::Utf8(nutzer.Ablage()) + ".");
  EXPECT_EQ(nutzer.Reste(), std::vector<std::string>{});
  auto stand = nutzer.Zustand();
  EXPECT_EQ(stand->Aktiv, "1.0.0.0");
  ASSERT_TRUE(stand->Probe);
  EXPECT_EQ(stand->Probe->Fassung, "1.0.0.0");
  ASSERT_EQ(nutzer.Aufrufe().size(), 1u);
  EXPECT_EQ(nutzer.Aufrufe()[0][0], "1.0.0.0");
  // The icon of the own system, the first the version has of its kinds.
  if (system::Systemteil() == "win")
    EXPECT_EQ(Lies(nutzer.Basis() / "symbole" / "studio.ico"), "ico 1.0.0.0");
  else
    EXPECT_EQ(Lies(nutzer.Basis() / "symbole" / "studio.png"), "png 1.0.0.0");
  EXPECT_FALSE(fs::exists(nutzer.Basis() / "symbole" / "studio.svg"));
  // The product holds none of the launcher's files: no lock, no log, no package.
  // (Windows' product lists no open files: handles are not inherited there unless asked.)
  if (system::Systemteil() != "win") {
    const std::string offen = Lies(dateien::Pfad(dateien::Utf8(nutzer.Aufrufdatei()) + ".fd"));
    for (const std::string& fremd : {std::string("Velmar.Starter"), dateien::Utf8(nutzer.Basis() / "sperren") + "/",
                                    std::string("starter.log"), std::string(".paket"), std::string("stand.json")})
      EXPECT_EQ(offen.find(fremd), std::string::npos) << fremd << "\n" << offen;
  }

  // A crashing 2.0.0.0 comes in by the preload of a run of 1.0.0.0 ...
  Produktquelle::Veroeffentliche(nutzer.Quelle(), "2.0.0.0", true, true);
  nutzer.KeinEnde();
  auto lauf = nutzer.Starte({"--starte", "studio"});
  ASSERT_TRUE(WarteBis([&] { return fs::is_directory(nutzer.Ablage() / "fassungen" / "2.0.0.0"); }));
  ASSERT_TRUE(WarteBis([&] { return nutzer.Reste().empty(); }));
  nutzer.Ende(0);
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }));
  EXPECT_EQ(lauf.Exitcode(), 0);
  EXPECT_EQ(nutzer.Zustand()->Aktiv, "1.0.0.0");

  // ... the next start switches to it, it crashes three times on probation, and the
  // supervisor rolls back to 1.0.0.0 and blocks it; 1.0.0.0 then runs and ends.
  fs::remove(nutzer.Aufrufdatei());
  nutzer.Ende(0);
  EXPECT_EQ(nutzer.StarteStudio(), 0);
  const auto aufrufe = nutzer.Aufrufe();
  ASSERT_EQ(aufrufe.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(aufrufe[i][0], "2.0.0.0");
  EXPECT_EQ(aufrufe[3][0], "1.0.0.0");
  meldungen = nutzer.Meldungen();
  ASSERT_GE(meldungen.size(), 4u);
  EXPECT_EQ(meldungen[meldungen.size() - 2], "studio: 1.0.0.0 → 2.0.0.0 (Probe).");
  EXPECT_EQ(meldungen.back(), "Rückfall von 2.0.0.0 auf 1.0.0.0: Velmar Studio 3-mal abgestürzt.");
  stand = nutzer.Zustand();
  EXPECT_EQ(stand->Aktiv, "1.0.0.0");
  EXPECT_EQ(stand->Vorher, std::nullopt);
  EXPECT_FALSE(stand->Probe);
  EXPECT_EQ(stand->Gesperrt, std::vector<std::string>{"2.0.0.0"});
  const std::string produktlog = Lies(nutzer.Basis() / "protokoll" / "studio.log");
  EXPECT_NE(produktlog.find("[Starter] Velmar Studio endete mit 3."), std::string::npos) << produktlog;

  // The blocked version is never switched to again.
  const std::size_t vorher = nutzer.Meldungen().size();
  nutzer.Ende(0);
  EXPECT_EQ(nutzer.StarteStudio(), 0);
  EXPECT_EQ(nutzer.Meldungen().size(), vorher);
  EXPECT_EQ(nutzer.Aufrufe().back()[0], "1.0.0.0");
  EXPECT_EQ(nutzer.Zustand()->Gesperrt, std::vector<std::string>{"2.0.0.0"});
}

TEST_F(Start, ZweiterAufrufOeffnetEinZweitesFensterOderNichts) {
  Nutzer nutzer;
  nutzer.Installiere();
  auto erster = nutzer.Starte({"--starte", "studio", "--", "a.sln"});
  ASSERT_TRUE(WarteBis([&] { return nutzer.Aufrufe().size() == 1; }));

  const std::string quelle = Lies(nutzer.Ablage() / "quelle.txt");
  // Called from a supervised product, which has a restart variable of its own.
  EXPECT_EQ(nutzer.FuehreProgramm(GebauterStarter(), {"--starte", "studio", "--quelle", "/anderswo", "--", "x.sln"},
                                  {{"VELMAR_NEUSTART", dateien::Utf8(nutzer.Heim() / "fremd.json")}}),
            0);
  // The second call changes nothing, not even the remembered source.
  EXPECT_EQ(Lies(nutzer.Ablage() / "quelle.txt"), quelle);
  ASSERT_TRUE(WarteBis([&] { return nutzer.Aufrufe().size() == 2; }));
  // Started directly with the single argument: no restart variable, no "--starter".
  EXPECT_EQ(nutzer.Aufrufe()[1], (std::vector<std::string>{"1.0.0.0", "", "x.sln"}));
  EXPECT_EQ(nutzer.Meldungen().back(), "Velmar Studio läuft schon; zweites Fenster mit 1 Argument(en).");
  // A launcher of another login (cron, ssh, su) has another runtime folder: the same lock all the same.
  const fs::path laufzeit = nutzer.Heim() / "laufzeit";
  fs::create_directory(laufzeit);
  fs::permissions(laufzeit, fs::perms::owner_all);
  EXPECT_EQ(nutzer.FuehreProgramm(GebauterStarter(), {"--starte", "studio"}, {{"XDG_RUNTIME_DIR", dateien::Utf8(laufzeit)}}),
            0);
  EXPECT_EQ(nutzer.Meldungen().back(), "Velmar Studio läuft schon.");

  // Another base folder is another lock: its launcher supervises its own copy meanwhile.
  // (Windows' base folder is the known folder of the one user of the prefix: no second one.)
  if (system::Systemteil() != "win") {
    Nutzer anderer;
    fs::create_directories(anderer.Ablage().parent_path());
    fs::copy(nutzer.Ablage(), anderer.Ablage(), fs::copy_options::recursive);
    anderer.Ende(0);
    EXPECT_EQ(anderer.StarteStudio(), 0);
    ASSERT_EQ(anderer.Aufrufe().size(), 1u);
    EXPECT_NE(anderer.Aufrufe()[0][1], "");  // supervised: the restart variable is set
    EXPECT_TRUE(erster.Laeuft());
  }

  // Two products wait now, the second window too: two end orders.
  nutzer.Ende(0);
  ASSERT_TRUE(WarteBis([&] { return !fs::exists(nutzer.Endedatei()); }));
  nutzer.Ende(0);
  // Both orders taken: the second window's product, which no launcher waits for, is
  // on its way out too before the user's folders go.
  ASSERT_TRUE(WarteBis([&] { return !fs::exists(nutzer.Endedatei()); }));
  ASSERT_TRUE(WarteBis([&] { return !erster.Laeuft(); }));
  EXPECT_EQ(erster.Exitcode(), 0);
  const auto aufruf = nutzer.Aufrufe()[0];
  ASSERT_EQ(aufruf.size(), 5u);
  EXPECT_EQ(aufruf[2], "a.sln");
  EXPECT_EQ(aufruf[3], "--starter");
  EXPECT_EQ(aufruf[4], std::to_string(erster.Nummer()));
}

TEST_F(Start, NeustartMitDenArgumentenDerDateiNurWennSieTaugt) {
  Nutzer nutzer;
  nutzer.Installiere();
  std::string hundertEins = "[";
  for (int i = 0; i < 101; ++i) hundertEins += std::string(i ? "," : "") + "\"a\"";
  hundertEins += "]";
  // Each run ends with 75 and leaves the file; the next run shows what was taken.
  const std::vector<std::pair<std::optional<std::string>, std::vector<std::string>>> faelle{
      {R"(["--neu"])", {"--neu"}},
      {std::nullopt, {"p.sln"}},  // without a file: the command's own arguments, not the last restart's
      {R"(["--neu", null])", {"p.sln"}},
      {"5", {"p.sln"}},
      {hundertEins, {"p.sln"}},
      {"[\"" + std::string(300'000, 'x') + "\"]", {"p.sln"}},
      {"[]", {}},
  };
  nutzer.Ende(75, faelle[0].first);
  auto lauf = nutzer.Starte({"--starte", "studio", "--quelle", dateien::Utf8(nutzer.Quelle()), "--", "p.sln"});
  for (std::size_t i = 0; i < faelle.size(); ++i) {
    ASSERT_TRUE(WarteBis([&] { return nutzer.Aufrufe().size() == i + 2; })) << i;
    nutzer.KeinEnde();
    const auto aufruf = nutzer.Aufrufe()[i + 1];
    std::vector<std::string> argumente(aufruf.begin() + 2, aufruf.end() - 2);
    EXPECT_EQ(argumente, faelle[i].second) << i;
    EXPECT_EQ(aufruf[aufruf.size() - 2], "--starter");
    if (i + 1 < faelle.size()) nutzer.Ende(75, faelle[i + 1].first);
  }
  const fs::path neustart = nutzer.Basis() / "protokoll" / "studio.neustart.json";
  nutzer.Ende(0, R"(["liegt"])");
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }));
  EXPECT_EQ(lauf.Exitcode(), 0);
  EXPECT_FALSE(fs::exists(neustart));
  EXPECT_EQ(Zaehle(nutzer.Meldungen(), "Velmar Studio startet neu."), faelle.size());
}

TEST_F(Start, NeustartSchaltetAufDieVorgeladeneFassungUm) {
  Nutzer nutzer;
  nutzer.Installiere();
  Produktquelle::Veroeffentliche(nutzer.Quelle(), "1.1.0.0", true);
  auto lauf = nutzer.Starte({"--starte", "studio"});
  // The preload takes 1.1.0.0 in while 1.0.0.0 runs; then 1.0.0.0 asks for a restart.
  ASSERT_TRUE(WarteBis([&] { return fs::is_directory(nutzer.Ablage() / "fassungen" / "1.1.0.0"); }));
  ASSERT_TRUE(WarteBis([&] { return nutzer.Reste().empty(); }));
  // The preload's thread reports its end a moment after its last file operation, and
  // nothing outside shows that moment: a restart before it runs 1.0.0.0 again. So the
  // product asks for restarts until one runs the preloaded version (at once, as a rule).
  std::vector<std::vector<std::string>> aufrufe = nutzer.Aufrufe();
  while (aufrufe.back()[0] != "1.1.0.0" && aufrufe.size() < 10) {
    nutzer.Ende(75, R"(["--neu"])");
    ASSERT_TRUE(WarteBis([&] { return nutzer.Aufrufe().size() == aufrufe.size() + 1; }));
    aufrufe = nutzer.Aufrufe();
  }
  ASSERT_GE(aufrufe.size(), 2u);
  for (std::size_t i = 0; i + 1 < aufrufe.size(); ++i) EXPECT_EQ(aufrufe[i][0], "1.0.0.0") << i;
  EXPECT_EQ(aufrufe.back()[0], "1.1.0.0");
  EXPECT_EQ(aufrufe.back()[2], "--neu");
  nutzer.Ende(0);
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }));
  EXPECT_EQ(lauf.Exitcode(), 0);
  const auto meldungen = nutzer.Meldungen();
  ASSERT_GE(meldungen.size(), 2u);
  EXPECT_EQ(meldungen[meldungen.size() - 2], "studio: 1.0.0.0 → 1.1.0.0 (Probe).");
  EXPECT_EQ(meldungen.back(), "Velmar Studio startet neu.");
  EXPECT_EQ(nutzer.Zustand()->Aktiv, "1.1.0.0");
  EXPECT_EQ(nutzer.Zustand()->Vorher, "1.0.0.0");
}

TEST_F(Start, SigkillDesStartersVerliertNichtsUndGibtDieSperreFrei) {
  Nutzer nutzer;
  nutzer.Installiere();
  const std::string vorher = Lies(nutzer.Ablage() / "stand.json");
  auto lauf = nutzer.Starte({"--starte", "studio"});
  ASSERT_TRUE(WarteBis([&] { return nutzer.Aufrufe().size() == 1; }));
  test::Sende(lauf.Nummer(), test::Signal::Toeten);
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }));
  EXPECT_EQ(Lies(nutzer.Ablage() / "stand.json"), vorher);
  // The orphaned product does not hold the lock: the next launcher supervises at once.
  nutzer.OhneWaisen();
  nutzer.Ende(0);
  EXPECT_EQ(nutzer.StarteStudio(), 0);
  EXPECT_EQ(nutzer.Meldungen().back(), "Velmar Studio 1.0.0.0 installiert in " + dateien::Utf8(nutzer.Ablage()) + ".");
  EXPECT_EQ(nutzer.Reste(), std::vector<std::string>{});
}

TEST_F(Start, SigkillMittenImUmschaltenLaesstDieAblageHeil) {
  Nutzer nutzer;
  nutzer.Installiere();
  Produktquelle::Veroeffentliche(nutzer.Quelle(), "1.1.0.0", true);
  // A start's preload takes 1.1.0.0 in while 1.0.0.0 runs.
  nutzer.Ende(0);
  ASSERT_EQ(nutzer.StarteStudio(), 0);
  ASSERT_TRUE(fs::is_directory(nutzer.Ablage() / "fassungen" / "1.1.0.0"));

  std::mt19937 zufall(20261221);
  std::uniform_int_distribution<int> moment(0, 40);
  aktualisierung::Ablage ablage({.Ort = dateien::Utf8(nutzer.Ablage()), .Rid = aktualisierung::Rid::Eigene(),
                                 .Hauptprogramm = "Velmar.Studio.App", .GanzerOrdner = true});
  for (int runde = 0; runde < 12; ++runde) {
    // Back on 1.0.0.0, so the next start switches again.
    ablage.SchreibeStand(Stand::Neu({.Aktiv = "1.0.0.0"}));
    nutzer.KeinEnde();
    auto lauf = nutzer.Starte({"--starte", "studio"});
    // A moment drawn at random on purpose: the kill may land anywhere in the switch.
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(zufall)));
    test::Sende(lauf.Nummer(), test::Signal::Toeten);
    ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }));

    // Whatever the moment: a readable state whose active version is installed ...
    const auto stand = ablage.LiesStand();
    ASSERT_TRUE(stand->Aktiv) << runde;
    EXPECT_TRUE(ablage.Startprogramm(stand->Aktiv)) << runde << " " << *stand->Aktiv;
    EXPECT_EQ(ablage.Installiert(), (std::vector<std::string>{"1.0.0.0", "1.1.0.0"})) << runde;
    // ... and the next start works at once.
    nutzer.OhneWaisen();
    nutzer.Ende(0);
    const std::size_t aufrufe = nutzer.Aufrufe().size();
    EXPECT_EQ(nutzer.StarteStudio(), 0) << runde;
    ASSERT_GT(nutzer.Aufrufe().size(), aufrufe) << runde;
    EXPECT_EQ(nutzer.Aufrufe().back()[0], "1.1.0.0") << runde;
    EXPECT_EQ(ablage.LiesStand()->Aktiv, "1.1.0.0") << runde;
  }
  EXPECT_EQ(nutzer.Reste(), std::vector<std::string>{});
}

TEST_F(Start, QuelleDieImVorladenVersagtLaesstStandUndAblageUnberuehrt) {
  Nutzer nutzer;
  nutzer.Installiere();
  const std::string stand = Lies(nutzer.Ablage() / "stand.json");
  // 3.0.0.0 is offered, but its package breaks off in the middle.
  Produktquelle::Veroeffentliche(nutzer.Quelle(), "3.0.0.0", true);
  const fs::path paket = nutzer.Quelle() / "fassungen" / "3.0.0.0" / (aktualisierung::Rid::Eigene() + ".paket");
  const std::string ganz = Lies(paket);
  Schreibe(paket, ganz.substr(0, ganz.size() / 2));
  nutzer.Ende(0);
  EXPECT_EQ(nutzer.StarteStudio(), 0);
  const auto meldungen = nutzer.Meldungen();
  ASSERT_FALSE(meldungen.empty());
  EXPECT_TRUE(meldungen.back().starts_with("Vorladen: ")) << meldungen.back();
  EXPECT_EQ(Lies(nutzer.Ablage() / "stand.json"), stand);
  EXPECT_EQ(nutzer.Reste(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(nutzer.Ablage() / "fassungen" / "3.0.0.0"));

  // Gone altogether: the fetch fails and says so.
  fs::remove(paket);
  nutzer.Ende(0);
  EXPECT_EQ(nutzer.StarteStudio(), 0);
  EXPECT_EQ(nutzer.Meldungen().back(), "Vorladen: Fassung 3.0.0.0 liess sich nicht laden.");
  EXPECT_EQ(nutzer.Reste(), std::vector<std::string>{});
}

TEST_F(Start, UnfertigesVorladenHaeltDasEndeNurBisZurFristAuf) {
  Nutzer nutzer;
  nutzer.Installiere();
  // A source over http on this machine that offers 2.0.0.0 and then stalls in its package.
  const std::string rid = aktualisierung::Rid::Eigene();
  std::atomic<bool> gestaut{false};
  Rohserver server([&](Rohverbindung& v) {
    const std::string anfrage = v.LiesAnfrage();
    const auto antworte = [&](const std::string& inhalt) {
      v.Sende("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(inhalt.size()) +
              "\r\n\r\n" + inhalt);
    };
    if (anfrage.starts_with("GET /ziel.json ")) {
      antworte(R"({"fassung": "2.0.0.0"})");
    } else if (anfrage.starts_with("GET /fassungen/2.0.0.0/" + rid + ".json ")) {
      antworte(R"({"datei": ")" + rid + R"(.paket", "sha256": ")" + std::string(64, 'a') +
               R"(", "einzeldateien": false})");
    } else if (anfrage.starts_with("GET /fassungen/2.0.0.0/" + rid + ".paket ")) {
      v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nPK");
      gestaut = true;
      v.Warte(60s);
    } else {
      v.Sende("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    }
  });
  nutzer.Ende(0);
  const auto anfang = std::chrono::steady_clock::now();
  auto lauf = nutzer.Starte({"--starte", "studio", "--quelle", server.Adresse("/")}, {{"VELMAR_VORLADEFRIST_MS", "300"}});
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }, 20s));
  EXPECT_LT(std::chrono::steady_clock::now() - anfang, 15s);
  EXPECT_EQ(lauf.Exitcode(), 0);
  EXPECT_TRUE(gestaut);
  // No "Vorladen" line: the preload was not done in time, and that is no error.
  for (const auto& meldung : nutzer.Meldungen()) EXPECT_FALSE(meldung.starts_with("Vorladen")) << meldung;
  EXPECT_EQ(nutzer.Zustand()->Aktiv, "1.0.0.0");
  EXPECT_FALSE(fs::exists(nutzer.Ablage() / "fassungen" / "2.0.0.0"));
}

TEST_F(Start, EinOrdnerAlsNeustartdateiBleibtWieErIst) {
  // Where the restart file belongs stands a folder: it is no file the launcher wrote,
  // so it is neither removed nor read; the restart takes the command's own arguments.
  Nutzer nutzer;
  nutzer.Installiere();
  const fs::path neustart = nutzer.Basis() / "protokoll" / "studio.neustart.json";
  Schreibe(neustart / "inhalt", "bleibt");
  nutzer.Ende(75);
  auto lauf = nutzer.Starte({"--starte", "studio", "--", "p.sln"});
  ASSERT_TRUE(WarteBis([&] { return nutzer.Aufrufe().size() == 2; }));
  nutzer.Ende(0);
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }));
  EXPECT_EQ(lauf.Exitcode(), 0);
  EXPECT_EQ(Lies(neustart / "inhalt"), "bleibt");
  EXPECT_EQ(nutzer.Aufrufe()[1][2], "p.sln");
  const auto meldungen = nutzer.Meldungen();
  EXPECT_EQ(std::count_if(meldungen.begin(), meldungen.end(),
                          [](const std::string& m) {
                            return m.starts_with("Die Neustartdatei „") &&
                                   m.ends_with("“ ist ein Ordner; der Starter lässt ihn, wie er ist.");
                          }),
            1);
}

TEST_F(Start, NachDemRueckfallZaehltDieVorigeFassungIhreAbstuerzeNeu) {
  // Both versions crash at once. 2.0.0.0 on probation is rolled back after 3 crashes;
  // then 1.0.0.0 gets the rounds of its own before the command gives up, instead of
  // ending at its first crash for the rounds counted against 2.0.0.0.
  Nutzer nutzer;
  for (const std::string fassung : {"1.0.0.0", "2.0.0.0"})
    Produktquelle::BaueFassung(nutzer.Ablage() / "fassungen" / fassung, fassung, true);
  const aktualisierung::Ablage ablage({.Ort = dateien::Utf8(nutzer.Ablage()), .Rid = aktualisierung::Rid::Eigene(),
                                       .Hauptprogramm = "Velmar.Studio.App", .GanzerOrdner = true});
  ablage.SchreibeStand(Stand::Neu({.Aktiv = "2.0.0.0",
                                   .Vorher = "1.0.0.0",
                                   .Probe = aktualisierung::Probe{"2.0.0.0", Zeitpunkt::JetztUtc(), 0}}));
  EXPECT_EQ(nutzer.StarteStudio(), 1);
  const auto meldungen = nutzer.Meldungen();
  EXPECT_EQ(Zaehle(meldungen, "Rückfall von 2.0.0.0 auf 1.0.0.0: Velmar Studio 3-mal abgestürzt."), 1u);
  EXPECT_EQ(Zaehle(meldungen, "Velmar Studio stürzt wiederholt ab (Code 3)."), 1u);
  const auto aufrufe = nutzer.Aufrufe();
  // Five counted rounds of at least one pace each outlast the least time between two starts.
  EXPECT_GE(std::count_if(aufrufe.begin(), aufrufe.end(), [](const auto& a) { return a[0] == "1.0.0.0"; }), 2);
  EXPECT_EQ(nutzer.Zustand()->Gesperrt, std::vector<std::string>{"2.0.0.0"});
}

}  // namespace
}  // namespace velmar::test
