/*
 * Pins the time zone through TZ under glibc and takes that entry out again for child programs; a
 * shared flag tells the second step whether the first one set it.
 */
#include "Plattform/Zeitzone.h"

#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <string_view>

extern char** environ;

namespace velmar::system {

namespace {

constexpr char Wert[] = ":/etc/localtime";

// Written once before any other thread exists, read afterwards.
bool gesetzt = false;

}  // namespace

void FestigeZeitzone() {
#if defined(__GLIBC__)
  if (gesetzt || std::getenv("TZ") != nullptr) return;
  if (::setenv("TZ", Wert, 0) != 0) return;
  gesetzt = true;
  ::tzset();
#endif
}

std::vector<std::string> Kindumgebung(const std::vector<std::string>& ohne) {
  std::vector<std::string> umgebung;
  for (char** eintrag = environ; eintrag != nullptr && *eintrag != nullptr; ++eintrag) {
    const std::string_view text = *eintrag;
    // Flag and value must both match: a TZ the user set, even to this same text, leaves the flag
    // false and is passed on.
    if (gesetzt && text.starts_with("TZ=") && text.substr(3) == Wert) continue;
    const std::string_view name = text.substr(0, text.find('='));
    if (std::find(ohne.begin(), ohne.end(), name) != ohne.end()) continue;
    umgebung.emplace_back(*eintrag);
  }
  return umgebung;
}

}  // namespace velmar::system
