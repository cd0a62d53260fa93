/*
 * Pins down the rules that lead from one Stand to the next: choosing a target, switching, counting
 * crashes, ending a probe, falling back, locking, and picking versions to delete. The tests
 * compare on two levels: the StandZeiger itself tells whether a rule returned its input or a new
 * object, the dereferenced Stand tells what that object holds. The time is passed in as a fixed
 * value, so no result depends on the clock. The larger tests walk a table whose case names appear
 * in the failure message.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Aufsicht/Fassungswechsel.h"
#include "Plattform/Fehler.h"

namespace velmar::aktualisierung {
namespace {

using namespace std::chrono_literals;
using Liste = std::vector<std::string>;

// This lock entry is no version number, so a newer target has nothing to compare it with and must
// leave it in the list.
const std::string Waechter = "waechter:" + std::string(64, 'a');
const Zeitpunkt Jetzt = Zeitpunkt::AusIso("2025-03-01T12:00:00+01:00").value();

TEST(Zielwahl, EntscheidetInDieserReihenfolge) {
  struct Fall {
    const char* name;
    Liste gesperrt;
    std::optional<std::string> ziel;
    bool beschaeftigt;
    std::optional<Dauer> fehlerVor;  // the last failed switch, this long before now
    Zielaktion aktion;
    std::optional<Liste> neueSperren;  // nothing: the input state itself
  };
  const std::vector<Fall> faelle = {
      {"kein Ziel", {"2.0.0.0"}, std::nullopt, false, std::nullopt, Zielaktion::Bleiben, std::nullopt},
      {"Ziel ist aktiv", {"2.0.0.0"}, "1.0.0.0", false, std::nullopt, Zielaktion::Bleiben, std::nullopt},
      {"keine Fassungsnummer", {"2.0.0.0"}, "1.2.3", false, std::nullopt, Zielaktion::Bleiben, std::nullopt},
      {"Ziel gesperrt", {"2.0.0.0"}, "2.0.0.0", true, 1min, Zielaktion::Gesperrt, std::nullopt},
      {"aeltere Sperre bleibt", {"2.0.0.0"}, "1.9.0.0", false, std::nullopt, Zielaktion::Wechseln,
       std::nullopt},
      {"neueres Ziel hebt auf", {"2.0.0.0"}, "2.0.0.1", false, std::nullopt, Zielaktion::Wechseln, Liste{}},
      {"Waechter bleibt", {Waechter, "2.0.0.0", "1.5.0.0"}, "3.0.0.0", false, std::nullopt,
       Zielaktion::Wechseln, Liste{Waechter}},
      {"nur Waechter", {Waechter}, "3.0.0.0", false, std::nullopt, Zielaktion::Wechseln, std::nullopt},
      {"beschaeftigt vor Pause", {}, "2.0.0.0", true, 1min, Zielaktion::Warten, std::nullopt},
      {"Pause", {}, "2.0.0.0", false, 30min - Dauer(1), Zielaktion::Pause, std::nullopt},
      {"Pause ist um", {}, "2.0.0.0", false, 30min, Zielaktion::Wechseln, std::nullopt},
      {"aufgehoben beim Warten", {"2.0.0.0"}, "3.0.0.0", true, std::nullopt, Zielaktion::Warten, Liste{}},
      {"aufgehoben in der Pause", {"2.0.0.0"}, "3.0.0.0", false, 1min, Zielaktion::Pause, Liste{}},
  };
  for (const Fall& fall : faelle) {
    const StandZeiger s = Stand::Neu({.Aktiv = "1.0.0.0", .Gesperrt = fall.gesperrt});
    std::optional<Zeitpunkt> fehler;
    if (fall.fehlerVor) fehler = Jetzt - *fall.fehlerVor;
    const Zielentscheid e = Fassungswechsel::Zielwahl(s, fall.ziel, fall.beschaeftigt, fehler, Jetzt, 30min);
    EXPECT_EQ(e.Aktion, fall.aktion) << fall.name;
    EXPECT_EQ(e.Geaendert, fall.neueSperren.has_value()) << fall.name;
    if (fall.neueSperren) {
      // Pointers are compared here, not contents: changed locks need a new object, while unchanged
      // ones must give back the very input, not an equal copy.
      EXPECT_NE(e.Stand, s) << fall.name;
      EXPECT_EQ(*e.Stand, Stand({.Aktiv = "1.0.0.0", .Gesperrt = *fall.neueSperren})) << fall.name;
    } else {
      EXPECT_EQ(e.Stand, s) << fall.name;
    }
  }
}

TEST(Zielwahl, PauseMisstAbsoluteZeit) {
  // 29 minutes ago, written in another offset.
  const Zeitpunkt fehler(Jetzt.UtcTicks() - Dauer(29min).count(), -8 * 60);
  const StandZeiger s = Stand::Neu({.Aktiv = "1.0.0.0"});
  // Jetzt is 11:00 UTC and the failure 10:31 UTC, written as 02:31 at -08:00. Subtracting the
  // local readings would give 9 hours 29 minutes and end the pause too early.
  EXPECT_EQ(Fassungswechsel::Zielwahl(s, "2.0.0.0", false, fehler, Jetzt, 30min).Aktion, Zielaktion::Pause);
}

TEST(Fassungswechsel, Umgeschaltet) {
  const StandZeiger mitAktiv = Stand::Neu({.Aktiv = "1.0.0.0", .Vorher = "0.9.0.0", .Gesperrt = {"x"}});
  const StandZeiger neu = Fassungswechsel::Umgeschaltet(mitAktiv, "2.0.0.0", Jetzt);
  EXPECT_EQ(*neu, Stand({.Aktiv = "2.0.0.0", .Vorher = "1.0.0.0", .Probe = Probe{"2.0.0.0", Jetzt, 0},
                         .Gesperrt = {"x"}}));
  EXPECT_EQ(neu->Probe->Seit.OffsetMinuten(), 60);

  const StandZeiger ohneAktiv = Stand::Neu({.Vorher = "1.0.0.0"});
  EXPECT_EQ(Fassungswechsel::Umgeschaltet(ohneAktiv, "2.0.0.0", Jetzt)->Vorher, "1.0.0.0");
  // Always a new state, even when it holds the same values.
  EXPECT_NE(Fassungswechsel::Umgeschaltet(neu, "2.0.0.0", Jetzt), neu);
}

TEST(Fassungswechsel, AbgestuerztZaehltNurInDerProbe) {
  const StandZeiger ohneProbe = Stand::Neu({.Aktiv = "1.0.0.0"});
  EXPECT_EQ(Fassungswechsel::Abgestuerzt(ohneProbe), ohneProbe);

  const StandZeiger inProbe = Stand::Neu({.Aktiv = "2.0.0.0", .Probe = Probe{"2.0.0.0", Jetzt, 1}});
  const StandZeiger danach = Fassungswechsel::Abgestuerzt(inProbe);
  EXPECT_EQ(*danach, Stand({.Aktiv = "2.0.0.0", .Probe = Probe{"2.0.0.0", Jetzt, 2}}));
  EXPECT_EQ(inProbe->Probe->Abstuerze, 1);  // the input stays as it was

  // The count stays at the int32_t maximum; one more would be signed overflow, which is undefined
  // in C++.
  const int32_t hoechste = std::numeric_limits<int32_t>::max();
  const StandZeiger amEnde = Stand::Neu({.Probe = Probe{"2.0.0.0", Jetzt, hoechste}});
  EXPECT_EQ(Fassungswechsel::Abgestuerzt(amEnde)->Probe->Abstuerze, hoechste);
}

TEST(Fassungswechsel, GesundEndetDieProbeImmerMitNeuemStand) {
  const StandZeiger inProbe = Stand::Neu({.Aktiv = "2.0.0.0", .Vorher = "1.0.0.0",
                                          .Probe = Probe{"2.0.0.0", Jetzt, 2}, .Gesperrt = {"x"}});
  const StandZeiger gesund = Fassungswechsel::Gesund(inProbe);
  EXPECT_EQ(*gesund, Stand({.Aktiv = "2.0.0.0", .Vorher = "1.0.0.0", .Gesperrt = {"x"}}));
  // A new object comes back even when no probe is left to end, unlike Abgestuerzt, which then
  // returns its input.
  EXPECT_NE(Fassungswechsel::Gesund(gesund), gesund);
}

TEST(Fassungswechsel, Zurueckgefallen) {
  const Probe probe{"2.0.0.0", Jetzt, 3};
  struct Fall {
    const char* name;
    Stand vorher;
    Stand erwartet;
  };
  const std::vector<Fall> faelle = {
      {"sperrt einmal am Ende",
       {.Aktiv = "2.0.0.0", .Vorher = "1.0.0.0", .Probe = probe, .Gesperrt = {"2.0.0.0", "x"}},
       {.Aktiv = "1.0.0.0", .Gesperrt = {"x", "2.0.0.0"}}},
      {"ohne Rueckfall nur die Probe weg",
       {.Aktiv = "2.0.0.0", .Probe = probe, .Gesperrt = {"x"}},
       {.Aktiv = "2.0.0.0", .Gesperrt = {"x"}}},
      {"ohne Aktiv nichts zu sperren",
       {.Vorher = "1.0.0.0", .Gesperrt = {"x"}},
       {.Aktiv = "1.0.0.0", .Gesperrt = {"x"}}},
  };
  for (const Fall& fall : faelle) {
    const StandZeiger s = Stand::Neu(fall.vorher);
    const StandZeiger r = Fassungswechsel::Zurueckgefallen(s);
    EXPECT_NE(r, s) << fall.name;
    EXPECT_EQ(*r, fall.erwartet) << fall.name;
  }
}

TEST(Fassungswechsel, MitSperreHaengtNurNeuesAn) {
  const StandZeiger s = Stand::Neu({.Aktiv = "1.0.0.0", .Gesperrt = {"2.0.0.0"}});
  EXPECT_EQ(Fassungswechsel::MitSperre(s, "2.0.0.0"), s);
  EXPECT_EQ(Fassungswechsel::MitSperre(s, Waechter)->Gesperrt, (Liste{"2.0.0.0", Waechter}));
  // Exact texts: another spelling is another entry.
  EXPECT_EQ(Fassungswechsel::MitSperre(s, "2.00.0.0")->Gesperrt, (Liste{"2.0.0.0", "2.00.0.0"}));
}

TEST(Fassungswechsel, ZuLoeschen) {
  struct Fall {
    const char* name;
    Liste installiert;
    Stand stand;
    int32_t behalten;
    Liste erwartet;
  };
  const Liste vier = {"1.0.0.0", "2.0.0.0", "3.0.0.0", "4.0.0.0", "tmp"};
  const std::vector<Fall> faelle = {
      {"aelteste ungeschuetzte", vier, {.Aktiv = "1.0.0.0"}, 2, {"2.0.0.0", "3.0.0.0"}},
      {"genug Platz", vier, {.Aktiv = "1.0.0.0"}, 4, {}},
      {"mehr als genug", vier, {.Aktiv = "1.0.0.0"}, 10, {}},
      {"alle drei geschuetzt",
       vier,
       {.Aktiv = "4.0.0.0", .Vorher = "1.0.0.0", .Probe = Probe{"2.0.0.0", Jetzt, 0}},
       1,
       {"3.0.0.0"}},
      {"nach Fassung geordnet, doppelte einmal",
       {"1.10.0.0", "1.9.0.0", "x", "1.9.0.0", "1.2.0.0", "1.2.3"},
       {},
       1,
       {"1.2.0.0", "1.9.0.0"}},
      {"nichts behalten", {"2.0.0.0", "1.0.0.0"}, {.Vorher = "2.0.0.0"}, 0, {"1.0.0.0"}},
  };
  for (const Fall& fall : faelle) {
    const StandZeiger s = Stand::Neu(fall.stand);
    EXPECT_EQ(Fassungswechsel::ZuLoeschen(fall.installiert, s, fall.behalten), fall.erwartet) << fall.name;
  }
}

TEST(Fassungswechsel, OhneStandIstEinProgrammierfehler) {
  const StandZeiger nichts;
  const std::vector<std::function<void()>> regeln = {
      [&] { Fassungswechsel::Zielwahl(nichts, std::nullopt, false, std::nullopt, Jetzt, 30min); },
      [&] { Fassungswechsel::Entsperrt(nichts, "1.0.0.0"); },
      [&] { Fassungswechsel::Umgeschaltet(nichts, "1.0.0.0", Jetzt); },
      [&] { Fassungswechsel::Abgestuerzt(nichts); },
      [&] { Fassungswechsel::Gesund(nichts); },
      [&] { Fassungswechsel::Zurueckgefallen(nichts); },
      [&] { Fassungswechsel::MitSperre(nichts, "x"); },
      [&] { Fassungswechsel::ZuLoeschen({"1.0.0.0"}, nichts, 0); },
  };
  for (std::size_t i = 0; i < regeln.size(); ++i) {
    try {
      regeln[i]();
      // ADD_FAILURE records the miss and lets the loop go on, so one run reports each rule that
      // accepts a null state.
      ADD_FAILURE() << "rule " << i << " accepted a missing state";
    } catch (const Fehler& f) {
      EXPECT_EQ(f.Art(), Fehlerart::Argument) << "rule " << i;
    }
  }
}

}  // namespace
}  // namespace velmar::aktualisierung
