/*
 * Waits for the lock by calling Versuche repeatedly, and holds the name check that Versuche runs
 * before it touches the folder.
 */
#include "Plattform/Einzig.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "Plattform/Fehler.h"

namespace velmar {

void intern::PruefeName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos)
    WirfArgument("name");
}

std::optional<Einzig> Einzig::Warte(const std::filesystem::path& ordner, std::string_view name,
                                    std::chrono::milliseconds frist, std::stop_token abbruch) {
  // A holder gives no signal when it lets go; a short poll is cheap beside the work it guards.
  constexpr std::chrono::milliseconds Abstand(25);
  const auto ende = std::chrono::steady_clock::now() + frist;
  std::mutex mutex;
  // Nothing notifies this variable: waiting on it is a sleep that a stop request cuts short, after
  // which the loop's first line throws.
  std::condition_variable_any nie;
  for (;;) {
    if (abbruch.stop_requested()) WirfAbbruch();
    if (auto einzig = Versuche(ordner, name)) return einzig;
    const auto jetzt = std::chrono::steady_clock::now();
    // Checked after the attempt, so a zero frist still tries once.
    if (jetzt >= ende) return std::nullopt;
    std::unique_lock sperre(mutex);
    nie.wait_for(sperre, abbruch, std::min<std::chrono::steady_clock::duration>(Abstand, ende - jetzt),
                 [] { return false; });
  }
}

}  // namespace velmar
