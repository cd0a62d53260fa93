/*
 * Runs an operation undisturbed to record its calls and the state before and after it, then
 * repeats it from the old state with one call disturbed at a time. Durchlaufe picks the points
 * through Stellen, judges each run's exit code and output, and then compares the state left behind
 * and the state after a follow-up run. Findings gather as text in the report rather than stopping
 * the sweep, and Erwarte later turns that report into test failures or a skip.
 */
#include "Testhilfe/Stellenlauf.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

#include "Testhilfe/TempOrdner.h"

#include <gtest/gtest.h>

namespace velmar::test {

namespace {

// Takes the choice by value, so the cap changes only this copy. The set drops repeated draws and
// hands the points back in ascending order.
std::set<std::uint64_t> Stellen(std::uint64_t n, Stellenwahl wahl) {
  // A slow build (the sanitizers') tries fewer points: VELMAR_STELLENLAUF_HOECHSTENS.
  if (const char* hoechstens = std::getenv("VELMAR_STELLENLAUF_HOECHSTENS"); hoechstens && !wahl.ohneObergrenze) {
    const std::uint64_t grenze = std::strtoull(hoechstens, nullptr, 10);
    // Half the cap goes to the leading calls and the rest to samples: with the defaults, a cap of
    // 10 gives 5 and 5, a cap of 30 gives 15 and 10. A cap of 0 or text that is no number leaves
    // no points.
    wahl.alleBis = std::min(wahl.alleBis, grenze / 2);
    wahl.stichproben = std::min(wahl.stichproben, grenze - wahl.alleBis);
  }
  std::set<std::uint64_t> stellen;
  for (std::uint64_t k = 1; k <= std::min(n, wahl.alleBis); ++k) stellen.insert(k);
  // Without this guard the distribution's lower bound could exceed its upper one, which is
  // undefined.
  if (n > wahl.alleBis) {
    std::mt19937_64 zufall(wahl.saat);
    std::uniform_int_distribution<std::uint64_t> verteilung(wahl.alleBis + 1, n);
    // Counts draws, not new points, so a repeated draw yields fewer samples than asked; the size
    // check stops early once every call is chosen.
    for (std::uint64_t i = 0; i < wahl.stichproben && stellen.size() < n; ++i) stellen.insert(verteilung(zufall));
  }
  return stellen;
}

std::string Ende(const std::string& text) {
  return text.size() <= 400 ? text : "…" + text.substr(text.size() - 400);
}

}  // namespace

Stellenbericht Durchlaufe(const Stellenlauf& lauf, const Stellenwahl& wahl) {
  const auto anfang = std::chrono::steady_clock::now();
  Stellenbericht bericht;
  TempOrdner spuren;

  lauf.vorbereiten();
  // Must be taken before the operation runs, as it is what intermediate states are compared with.
  const Zustandsbild alt = Zustandsbild::Nimm(lauf.bild);
  const Laufende ungestoert = lauf.ausfuehren({.spur = spuren / "zaehlung"});
  ++bericht.laeufe;
  // Without a good undisturbed run there is no new state to compare with, so the sweep ends here
  // with n still 0.
  if (ungestoert.code != 0) {
    bericht.befunde.push_back(lauf.name + ": ungestört scheitert der Lauf (" + std::to_string(ungestoert.code) + "): " +
                              Ende(ungestoert.ausgabe));
    return bericht;
  }
  const Zustandsbild neu = Zustandsbild::Nimm(lauf.bild);
  const std::vector<fehlernaht::Spureintrag> spur = fehlernaht::LiesSpur(spuren / "zaehlung");
  bericht.n = spur.size();

  // What each other next command leaves after the undisturbed operation.
  std::vector<Zustandsbild> nachAnderen;
  // Each reference state starts from a fresh old state and lands at the same index as its command
  // in lauf.andere; Pruefe relies on that.
  for (const Folgebefehl& anderer : lauf.andere) {
    lauf.vorbereiten();
    const Laufende ende = lauf.ausfuehren({});
    const Laufende danach = ende.code == 0 ? anderer.ausfuehren() : ende;
    bericht.laeufe += 2;
    if (danach.code != 0) {
      bericht.befunde.push_back(lauf.name + ": ungestört scheitert „" + anderer.name + "“ danach (" +
                                std::to_string(danach.code) + "): " + Ende(danach.ausgabe));
      return bericht;
    }
    nachAnderen.push_back(Zustandsbild::Nimm(lauf.bild));
  }
  // Counts across all points and outcomes, so the follow-ups rotate: with two other commands the
  // tries take the operation, the first, the second, then the operation again.
  std::size_t folge = 0;

  const auto Befund = [&](std::uint64_t k, const std::string& art, const std::string& text) {
    const std::string aufruf =
        k >= 1 && k <= spur.size() ? spur[k - 1].tat + " „" + spur[k - 1].pfad + "“" : std::string("?");
    bericht.befunde.push_back(lauf.name + ", Stelle " + std::to_string(k) + " von " + std::to_string(bericht.n) +
                              " (" + aufruf + "), " + art + ": " + text);
    // Points arrive in ascending order, so comparing with the last entry is enough to list each
    // one once.
    if (bericht.stellen.empty() || bericht.stellen.back() != k) bericht.stellen.push_back(k);
  };
  // The order matters: the broken-off state and the extra checks are read first, because the
  // follow-up run changes that state.
  const auto Pruefe = [&](std::uint64_t k, const std::string& art) {
    for (const std::string& befund : PruefeZwischenstand(lauf.bild, alt, neu, Zustandsbild::Nimm(lauf.bild)))
      Befund(k, art, befund);
    if (lauf.zusatz)
      for (const std::string& befund : lauf.zusatz()) Befund(k, art, befund);
    // The next run: the operation once more, or in turn each other command.
    const std::size_t welcher = folge++ % (lauf.andere.size() + 1);
    const Folgebefehl* anderer = welcher == 0 ? nullptr : &lauf.andere[welcher - 1];
    const std::string wann = anderer ? "nach „" + anderer->name + "“" : "nach dem nächsten Lauf";
    // An empty nochmal falls back to the operation with a default order, which names no call to
    // disturb.
    const Laufende danach = anderer ? anderer->ausfuehren() : lauf.nochmal ? lauf.nochmal() : lauf.ausfuehren({});
    ++bericht.laeufe;
    if (danach.code != 0) {
      Befund(k, art, (anderer ? "„" + anderer->name + "“ danach" : std::string("der nächste Lauf")) + " scheitert (" +
                         std::to_string(danach.code) + "): " + Ende(danach.ausgabe));
      return;
    }
    const Zustandsbild jetzt = Zustandsbild::Nimm(lauf.bild);
    for (const std::string& befund : anderer ? PruefeFolgestand(nachAnderen[welcher - 1], jetzt, anderer->frei, wann)
                                             : PruefeEndstand(neu, jetzt, false, wann))
      Befund(k, art + ", " + wann, befund);
  };

  std::vector<fehlernaht::Ausgang> ausgaenge = {fehlernaht::Ausgang::Absturz};
  if (wahl.mitFehlern)
    for (const fehlernaht::Ausgang a : wahl.fehler.empty() ? fehlernaht::Fehlerausgaenge() : wahl.fehler)
      ausgaenge.push_back(a);
  for (const std::uint64_t k : Stellen(bericht.n, wahl)) {
    ++bericht.versucht;
    for (const fehlernaht::Ausgang ausgang : ausgaenge) {
      const std::string art = fehlernaht::Name(ausgang);
      // Needed for every outcome, not just every point, since the follow-up run in Pruefe has
      // already moved the state on.
      lauf.vorbereiten();
      const Laufende gestoert = lauf.ausfuehren({.stelle = k, .ausgang = ausgang});
      ++bericht.laeufe;
      if (ausgang == fehlernaht::Ausgang::Absturz) {
        // A run that ends before call k counted fewer calls this time: nothing to judge.
        if (gestoert.code != fehlernaht::Absturzcode) continue;
      } else if (gestoert.code == 0) {
        // Success is the right answer when the operation got over the failure (a retry,
        // another way) and did all of its work, or may leave that part to later; or
        // when it says what failed and goes on with what it can (a start whose switch
        // failed still starts the product).
        const bool genannt = gestoert.ausgabe.find(fehlernaht::Systemtext(ausgang)) != std::string::npos;
        // Exit code 0 with the cause unnamed passes only for a call that may be passed over, or if
        // the full end state was reached. The bound on k protects the index into the trace.
        if (!genannt && (!lauf.darfUebergehen || k > spur.size() || !lauf.darfUebergehen(spur[k - 1])))
          for (const std::string& befund : PruefeEndstand(neu, Zustandsbild::Nimm(lauf.bild), true, "danach"))
            Befund(k, art, "der Fehler wird verschwiegen (Exitcode 0): " + befund);
      } else if (gestoert.code == fehlernaht::Absturzcode || gestoert.code < 0) {
        // An injected error should be reported by the program; the crash code or a negative code
        // means it broke off instead.
        Befund(k, art, "der Lauf bricht ab (" + std::to_string(gestoert.code) + "): " + Ende(gestoert.ausgabe));
      } else if (gestoert.ausgabe.find(fehlernaht::Systemtext(ausgang)) == std::string::npos) {
        Befund(k, art, "die Meldung nennt die Ursache „" + fehlernaht::Systemtext(ausgang) + "“ nicht: " +
                           Ende(gestoert.ausgabe));
      }
      // Also runs after a finding above, so a single try can add several findings.
      Pruefe(k, art);
    }
  }

  bericht.sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
  std::printf("Stellenlauf %s: N=%llu, %llu Stellen versucht (%llu Läufe), %zu Befunde, %.1f s\n", lauf.name.c_str(),
              static_cast<unsigned long long>(bericht.n), static_cast<unsigned long long>(bericht.versucht),
              static_cast<unsigned long long>(bericht.laeufe), bericht.befunde.size(), bericht.sekunden);
  std::fflush(stdout);
  return bericht;
}

// A report with n at 0 fails even when a known fault is named, so a sweep that tried nothing
// cannot pass unnoticed.
void Erwarte(const Stellenbericht& bericht, std::string_view bekannt) {
  EXPECT_GT(bericht.n, 0u) << "keine zählbaren Aufrufe";
  if (bekannt.empty()) {
    for (const std::string& befund : bericht.befunde) ADD_FAILURE() << befund;
    return;
  }
  if (bericht.befunde.empty()) {
    std::printf("Keine Befunde mehr: die Markierung „%.*s“ kann weg.\n", static_cast<int>(bekannt.size()),
                bekannt.data());
    return;
  }
  for (const std::string& befund : bericht.befunde) std::printf("bekannt: %s\n", befund.c_str());
  // The skip returns from this function only; statements after the call in the test still run.
  GTEST_SKIP() << "Bekannter Fehler (" << bericht.befunde.size() << " Befunde): " << bekannt;
}

}  // namespace velmar::test
