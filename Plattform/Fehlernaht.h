// The fault seam of the file layer as the tests see it: for tests and the test
// helpers only (scripts/grenzen lets nothing else include it).
//
// Every call of the platform layer that changes the file system or the registry
// passes one counted point (Plattform/Naht.h). In a build with the seam (CMake option
// VELMAR_FEHLERNAHT) a test can make call number k fail with a chosen error, or end
// the process right there as a crash would (_exit / TerminateProcess: no destructor,
// no clean-up, no flush of anything buffered). In this process through Plane, in a
// program it starts through the environment of Umgebung, which the program reads
// and removes at its start, so that programs it starts in turn run undisturbed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmar::fehlernaht {

enum class Ausgang {
  Absturz,     // the process ends at the call
  Voll,        // no space left on the drive (ENOSPC, ERROR_DISK_FULL)
  EinAusgabe,  // the device failed (EIO, ERROR_IO_DEVICE)
  Zugriff,     // access denied (EACCES, ERROR_ACCESS_DENIED)
  Belegt,      // the file is in use (Windows: ERROR_SHARING_VIOLATION; POSIX: EBUSY)
};

// The exit code of a process the seam ended.
inline constexpr int Absturzcode = 86;

// False in a build without the seam: the tests that need it skip.
bool Eingebaut() noexcept;

// The counted calls of this process so far.
std::uint64_t Gezaehlt() noexcept;
// The `stelle`-th counted call from now on (1: the next) ends as `ausgang`; later
// calls go through again.
void Plane(std::uint64_t stelle, Ausgang ausgang) noexcept;
// No planned fault any more.
void Entschaerfe() noexcept;

// What a program started by the tests is to do.
struct Auftrag {
  std::uint64_t stelle = 0;  // 0: no fault, only counting
  Ausgang ausgang = Ausgang::Absturz;
  // When not empty: one line per counted call, "{k}\t{call}\t{path}", appended here.
  std::filesystem::path spur = {};
  // Renames that replace a file copy into it in place instead: a replacement that is
  // deliberately not atomic, for proving that the tests catch one.
  bool nichtAtomar = false;
};
// The environment entries ("NAME", "wert") that give the program the order.
std::vector<std::pair<std::string, std::string>> Umgebung(const Auftrag& auftrag);

// The name of an outcome, for the tests' reports ("absturz", "voll", ...).
std::string Name(Ausgang ausgang);
// The system's own text of the error an outcome injects (strerror, FormatMessage), the
// cause a report of that failure must name.
std::string Systemtext(Ausgang ausgang);
// The error outcomes this system can inject (Belegt only on Windows).
std::vector<Ausgang> Fehlerausgaenge();

// The counted calls a trace file holds, one per line.
struct Spureintrag {
  std::uint64_t stelle = 0;
  std::string tat;
  std::string pfad;
};
std::vector<Spureintrag> LiesSpur(const std::filesystem::path& spur);

}  // namespace velmar::fehlernaht
