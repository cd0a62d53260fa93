/*
 * Checks how Probezeit judges a version on probation from its age, its reports and its crashes.
 * Beurteile receives the probe, whether a report came earlier, whether one came in this round, and
 * the current time; ZuVieleAbstuerze looks at the crash count alone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "Global.Aktualisierung/Aufsicht/Probezeit.h"
#include "Plattform/Fehler.h"

namespace velmar::aktualisierung {
namespace {

using namespace std::chrono_literals;

const Zeitpunkt Beginn = Zeitpunkt::AusIso("2025-03-01T10:00:00+02:00").value();

TEST(Probezeit, WerteDerAufsicht) {
  const Probezeit p;
  EXPECT_EQ(p.Dauer, 10min);
  EXPECT_EQ(p.Antwortfrist, 3min);
  EXPECT_EQ(p.Absturzgrenze, 3);
  // Positional values also fix the member order: swapping the two durations would still compile,
  // but fail here.
  EXPECT_EQ(p, (Probezeit{10min, 3min, 3}));
  EXPECT_NE(p, (Probezeit{10min, 3min, 4}));
}

TEST(Probezeit, Beurteile) {
  struct Fall {
    Dauer alter;
    bool frueher;
    bool jetzt;
    Probeurteil urteil;
  };
  // Both limits are inclusive: Stumm begins at exactly 3 minutes without any report, Bestanden at
  // exactly 10 minutes with a report in this round. An earlier report is not needed to pass, it
  // just rules out Stumm.
  const std::vector<Fall> faelle = {
      {3min - 100ms, false, false, Probeurteil::Offen},
      {3min, false, false, Probeurteil::Stumm},
      {20min, false, false, Probeurteil::Stumm},
      {3min, true, false, Probeurteil::Offen},   // reported once, then silent: never Stumm
      {20min, true, false, Probeurteil::Offen},  // passing needs a report in this round
      {10min - Dauer(1), true, true, Probeurteil::Offen},
      {10min, true, true, Probeurteil::Bestanden},
      {10min, false, true, Probeurteil::Bestanden},
      {-1min, false, false, Probeurteil::Offen},  // the clock went back
  };
  const Probezeit p;
  const std::optional<Probe> probe = Probe{"2.0.0.0", Beginn, 0};
  for (const Fall& fall : faelle) {
    // "now" in UTC, the start in +02:00: only the absolute difference counts.
    const Zeitpunkt jetzt(Beginn.UtcTicks() + fall.alter.count(), 0);
    EXPECT_EQ(p.Beurteile(probe, fall.frueher, fall.jetzt, jetzt), fall.urteil)
        << fall.alter.count() << " " << fall.frueher << fall.jetzt;
  }
}

TEST(Probezeit, BeurteileOhneProbeIstEinProgrammierfehler) {
  try {
    Probezeit{}.Beurteile(std::nullopt, true, true, Beginn);
    FAIL();
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Argument);
  }
}

TEST(Probezeit, ZuVieleAbstuerzeAbDerGrenze) {
  const Probezeit p;
  EXPECT_FALSE(p.ZuVieleAbstuerze(std::nullopt));
  // The limit itself already counts as too many: 2 crashes pass, 3 do not.
  for (int32_t abstuerze : {0, 2}) EXPECT_FALSE(p.ZuVieleAbstuerze(Probe{"2.0.0.0", Beginn, abstuerze}));
  for (int32_t abstuerze : {3, 4}) EXPECT_TRUE(p.ZuVieleAbstuerze(Probe{"2.0.0.0", Beginn, abstuerze}));
}

}  // namespace
}  // namespace velmar::aktualisierung
