// The start command through the built launcher as a terminal user meets it on POSIX:
// the signals that cancel it, the terminal, closed and broken standard streams, and
// a store it may not write to.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Paketvertrag/Namen.h"
#include "Plattform/System.h"
#include "Startnutzer.h"
#include "Testhilfe/AndererNutzer.h"
#include "Testhilfe/Pseudoterminal.h"
#include "Testhilfe/Signal.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {
namespace {

TEST_F(Start, AbbruchHaeltDasProduktUndGibtAllesFrei) {
  for (const test::Signal signal : {test::Signal::Beenden, test::Signal::Unterbrechen, test::Signal::Auflegen}) {
    Nutzer nutzer;
    nutzer.Installiere();
    Schreibe(nutzer.Basis() / "protokoll" / "studio.neustart.json", "[]");
    auto lauf = nutzer.Starte({"--starte", "studio"});
    ASSERT_TRUE(WarteBis([&] { return nutzer.Aufrufe().size() == 1; })) << test::Name(signal);
    test::Sende(lauf.Nummer(), signal);
    ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); })) << test::Name(signal);
    EXPECT_EQ(lauf.Exitcode(), 0) << test::Name(signal);
    EXPECT_FALSE(fs::exists(nutzer.Basis() / "protokoll" / "studio.neustart.json"));
    // The product was stopped: it records nothing more and a new launcher takes the lock at once.
    nutzer.Ende(0);
    EXPECT_EQ(nutzer.StarteStudio(), 0) << test::Name(signal);
    EXPECT_EQ(nutzer.Aufrufe().size(), 2u) << test::Name(signal);
    EXPECT_EQ(nutzer.Meldungen().back(), "Velmar Studio 1.0.0.0 installiert in " + nutzer.Ablage().string() + ".");
  }
}

TEST_F(Start, StrgCAmTerminalErreichtDasProduktUndEndetDenLaufLinux) {
  if (system::Systemteil() != "linux") GTEST_SKIP() << "Pseudoterminal der Tests: nur Linux";
  Nutzer nutzer;
  nutzer.Installiere();
  std::vector<std::string> umgebung;
  for (const auto& [name, wert] : nutzer.Umgebung()) umgebung.push_back(name + "=" + wert);
  test::Pseudoterminal terminal;
  test::Kind& starter =
      terminal.Starte(test::Aufruf{.argumente = {GebauterStarter().string(), "--starte", "studio"}, .umgebung = umgebung});
  ASSERT_TRUE(WarteBis([&] { return nutzer.Aufrufe().size() == 1; }));
  // The product holds the terminal: Ctrl+C ends it (not the launcher, which would
  // kill it and log no end), and an end by the user's interrupt ends the run as a
  // cancellation does: 0, no restart, the product's tree stopped.
  terminal.Tippe("\x03");
  EXPECT_EQ(starter.Warte().code, 0) << terminal.Gelesen();
  EXPECT_EQ(nutzer.Aufrufe().size(), 1u);
  const std::string produktlog = Lies(nutzer.Basis() / "protokoll" / "studio.log");
  EXPECT_NE(produktlog.find("[Starter] Velmar Studio endete mit 130."), std::string::npos) << produktlog;
  nutzer.Ende(0);
  EXPECT_EQ(nutzer.StarteStudio(), 0);
}

TEST_F(Start, GeschlosseneStroemeFangenKeineDateiDesStarters) {
  // The files the launcher opens next (its lock, its log) would take the closed
  // streams' numbers, and its messages would land in them: here the install's error,
  // written while the launcher holds its lock.
  for (const std::string schliessen : {"2>&-", ">&- 2>&-", "<&- >&- 2>&-"}) {
    Nutzer nutzer;
    EXPECT_EQ(nutzer.FuehreProgramm("/bin/sh", {"-c", "exec \"$0\" \"$@\" " + schliessen, GebauterStarter().string(),
                                                "--starte", "studio", "--quelle", nutzer.Quelle().string()}),
              1)
        << schliessen;
    EXPECT_EQ(nutzer.Meldungen().back(), "Die Quelle nennt keine Fassung für " + aktualisierung::Rid::Eigene() + ".")
        << schliessen;
    for (const auto& sperre : fs::directory_iterator(nutzer.Basis() / "sperren"))
      EXPECT_EQ(fs::file_size(sperre.path()), 0u) << schliessen << " " << sperre.path();
  }
}

TEST_F(Start, EinGeschlossenerLeserDesFehlerstromsEndetDenLaufNicht) {
  // "velmar --starte studio 2>&1 | head -1": the reader is gone before the first
  // message, which is written after the switch; the run goes on all the same.
  Nutzer nutzer;
  Produktquelle::Veroeffentliche(nutzer.Quelle(), "1.0.0.0", true);
  nutzer.Ende(0);
  const fs::path status = nutzer.Heim() / "status";
  EXPECT_EQ(nutzer.FuehreProgramm("/bin/sh",
                                  {"-c", "{ \"$0\" \"$@\"; echo $? > \"$STATUSDATEI\"; } 2>&1 | exit 0",
                                   GebauterStarter().string(), "--starte", "studio", "--quelle",
                                   nutzer.Quelle().string()},
                                  {{"STATUSDATEI", status.string()}}),
            0);
  EXPECT_EQ(Lies(status), "0\n");
  ASSERT_EQ(nutzer.Aufrufe().size(), 1u);
  EXPECT_FALSE(fs::exists(nutzer.Endedatei()));  // the product took its end order: it ran to its end
  EXPECT_EQ(nutzer.Meldungen().back(), "Velmar Studio 1.0.0.0 installiert in " + nutzer.Ablage().string() + ".");
}

TEST_F(Start, EinUnschreibbarerStandHaeltDasProduktNichtAuf) {
  // Probation is passed in the first round, but the store refuses the write: the
  // product runs on, the trouble is reported once, and the write comes when it can.
  Nutzer nutzer;
  nutzer.Installiere();
  const aktualisierung::Ablage ablage({.Ort = nutzer.Ablage().string(), .Rid = aktualisierung::Rid::Eigene(),
                                       .Hauptprogramm = "Velmar.Studio.App", .GanzerOrdner = true});
  ablage.SchreibeStand(Stand::Neu(
      {.Aktiv = "1.0.0.0", .Probe = aktualisierung::Probe{"1.0.0.0", Zeitpunkt::JetztUtc() - std::chrono::hours(1), 0}}));
  // Root writes anywhere: the launcher runs as an ordinary user who owns the files.
  // The temporary folder around the home too: only its owner may enter it.
  GibDemGewoehnlichenNutzer(nutzer.Heim().parent_path());
  const std::string fehler = "Der Stand von „studio“ liess sich nicht schreiben: ";
  const auto gemeldet = [&](const std::string& anfang) {
    const auto meldungen = nutzer.Meldungen();
    return std::count_if(meldungen.begin(), meldungen.end(), [&](const std::string& m) { return m.starts_with(anfang); });
  };
  const int ergebnis = AlsGewoehnlicherNutzer([&] {
    fs::permissions(nutzer.Ablage(), fs::perms(0555));
    auto lauf = nutzer.Starte({"--starte", "studio"});
    if (!WarteBis([&] { return gemeldet(fehler) > 0; })) return 1;
    fs::permissions(nutzer.Ablage(), fs::perms(0755));
    if (!WarteBis([&] { return gemeldet("Fassung 1.0.0.0 ist gesund.") > 0; })) return 2;
    if (nutzer.Aufrufe().size() != 1 || !lauf.Laeuft()) return 3;  // never stopped, never restarted
    nutzer.Ende(0);
    if (!WarteBis([&] { return !lauf.Laeuft(); })) return 4;
    return lauf.Exitcode() == 0 ? 0 : 5;
  });
  EXPECT_EQ(ergebnis, 0) << Lies(nutzer.Protokoll());
  EXPECT_EQ(gemeldet(fehler), 1);
  EXPECT_FALSE(nutzer.Zustand()->Probe);
}

}  // namespace
}  // namespace velmar::test
