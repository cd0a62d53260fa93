// What a user has of the launcher's, taken whole: every file, folder and link below
// some folders (with its content and, on POSIX, its permission bits) and, on Windows,
// every value below some registry keys. And the promise an updater makes about it,
// written once for every operation the crash and fault runner tries
// (Testhilfe/Stellenlauf.h):
//
// After an operation broken off at any point (a crash, a failing call):
// - every entry is the old or the new one: never partly written, never missing when
//   it was there before and still is after an undisturbed run;
// - nothing appears that neither the old nor the new state has, but leftovers
//   (".neu", ".teil", "laden-*", "*.alt-*" and the folders they name);
// - a version folder that holds its main program is complete: exactly as before or
//   exactly as after;
// - "stand.json" reads, and names only such complete versions.
// After the next undisturbed run: exactly what an undisturbed run leaves, no
// leftover included.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::test {

struct Bildregeln {
  std::vector<std::filesystem::path> ordner = {};      // taken in with all below them (or a file alone)
  std::vector<std::filesystem::path> auslassen = {};   // not taken in: logs, locks, the tests' own records
  std::vector<std::string> registrierung = {};         // Windows: keys below HKEY_CURRENT_USER
  // Stores whose "stand.json" and version folders are checked; their main program.
  std::vector<std::pair<std::filesystem::path, std::string>> ablagen = {};
};

class Zustandsbild {
 public:
  static Zustandsbild Nimm(const Bildregeln& regeln);

  // Name (a path, or "HKCU\{key}\{value}") → what it holds: "<ordner>", "<link> {target}",
  // or the file's mode and content (a digest beyond a few KiB).
  std::map<std::string, std::string> eintraege;
};

// Windows: writes the picture's registry keys and values back, into trees removed
// before (the old state of a try); elsewhere nothing.
void StelleRegistrierungHer(const Zustandsbild& bild);

// True when a path's name marks a leftover of an interrupted run, or lies in one.
bool IstRest(std::string_view pfad);

// The promise after a broken-off run: each finding as a sentence.
std::vector<std::string> PruefeZwischenstand(const Bildregeln& regeln, const Zustandsbild& alt,
                                             const Zustandsbild& neu, const Zustandsbild& jetzt);
// The promise after the next undisturbed run; with `resteErlaubt` leftovers are left
// to the run after (for a run that got over a failure and completed by itself).
// `wann` names the moment in the findings.
std::vector<std::string> PruefeEndstand(const Zustandsbild& neu, const Zustandsbild& jetzt, bool resteErlaubt = false,
                                        std::string_view wann = "nach dem nächsten Lauf");

// The promise after another command of the product ran next (a removal after a
// broken install): it leaves nothing that it would not leave after an undisturbed
// run (`soll`), with the same content, and no leftover. What it leaves out (a
// registration the broken run never made) and what `frei` names (the desktop's
// caches, which its tools make from whatever was registered) are not compared.
std::vector<std::string> PruefeFolgestand(const Zustandsbild& soll, const Zustandsbild& jetzt,
                                          const std::function<bool(std::string_view name)>& frei,
                                          std::string_view wann);

}  // namespace velmar::test

namespace velmar::test::intern {
// Windows: the values below the key, as entries of the picture; elsewhere nothing.
void NimmRegistrierung(const std::string& pfad, std::map<std::string, std::string>& eintraege);
}  // namespace velmar::test::intern
