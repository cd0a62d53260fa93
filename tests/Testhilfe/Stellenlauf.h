// The crash and fault runner: one long operation (an intake, a set-up, an install, a
// removal, ...) tried at every call it makes that changes the file system or the
// registry (Plattform/Fehlernaht.h).
//
// Run once undisturbed, the operation counts its calls N (and leaves the "new" state).
// Then for every chosen k in 1..N, each from the same "old" state:
//  (a) the process crashes at call k: the state keeps the promise of
//      Testhilfe/Zustandsbild.h, and the next run completes to the new state (the
//      next run: the operation once more, or in turn another command of the
//      product, which completes and leaves nothing it would not leave after an
//      undisturbed operation, no leftover above all);
//  (b) call k fails with each error the system can inject: the command reports it
//      (an exit code other than 0 and the system's text of the cause in its output;
//      or the cause and exit code 0, where the command goes on with what it can), or
//      it got over the failure and did all its work all the same, or the call is one
//      whose failure may pass (clean-up that a later run finishes); the state keeps
//      the promise, and the next run completes.
// Where N is large, every k up to a bound and a seeded sample beyond it; the
// environment variable VELMAR_STELLENLAUF_HOECHSTENS caps the points of every run
// for slow builds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Plattform/Fehlernaht.h"
#include "Testhilfe/Zustandsbild.h"

namespace velmar::test {

struct Laufende {
  int code = -1;
  std::string ausgabe;  // output and error stream
};

// Another command of the product that may come next instead of the operation once
// more (a start or a removal after a broken install): it completes, and leaves
// nothing it would not leave after an undisturbed run of the operation, no leftover
// (Zustandsbild's PruefeFolgestand).
struct Folgebefehl {
  std::string name;
  std::function<Laufende()> ausfuehren;
  // Entries its outcome does not settle (the desktop's caches): not compared.
  std::function<bool(std::string_view name)> frei = {};
};

struct Stellenlauf {
  std::string name;
  Bildregeln bild;
  // Makes the old state afresh, before every try.
  std::function<void()> vorbereiten;
  // Runs the operation with the seam's order (a program started with its environment).
  std::function<Laufende(const fehlernaht::Auftrag&)> ausfuehren;
  // The next run after a broken-off one; empty: the operation once more.
  std::function<Laufende()> nochmal = {};
  // Other next runs, taken in turn with the one above, one per try.
  std::vector<Folgebefehl> andere = {};
  // Calls whose failure the operation may pass over silently.
  std::function<bool(const fehlernaht::Spureintrag&)> darfUebergehen = {};
  // Checks of the operation's own after every try (for instance: the launcher still runs).
  std::function<std::vector<std::string>()> zusatz = {};
};

struct Stellenwahl {
  std::uint64_t alleBis = 40;     // every call up to this one
  std::uint64_t stichproben = 10; // and as many beyond it, drawn with the seed
  std::uint32_t saat = 16;
  bool mitFehlern = true;         // also (b), not only the crashes
  // The errors of (b); empty: every one the system can inject.
  std::vector<fehlernaht::Ausgang> fehler = {};
  bool ohneObergrenze = false;  // VELMAR_STELLENLAUF_HOECHSTENS does not apply
};

struct Stellenbericht {
  std::uint64_t n = 0;
  std::uint64_t versucht = 0;  // points tried
  std::uint64_t laeufe = 0;    // runs of the operation
  double sekunden = 0;
  std::vector<std::string> befunde;  // each with its point and the call there
  // The points whose try found something.
  std::vector<std::uint64_t> stellen;
};

// Runs the operation through all chosen points and prints N, the points tried and the
// time ("Stellenlauf {name}: …") on standard output.
Stellenbericht Durchlaufe(const Stellenlauf& lauf, const Stellenwahl& wahl = {});

// Fails the current test with every finding. With `bekannt` (the known fault, not
// mended yet) findings only print and the test is skipped with that reason; a run
// without findings then says that the mark can go.
void Erwarte(const Stellenbericht& bericht, std::string_view bekannt = {});

}  // namespace velmar::test
