// What every fuzz target shares. A target hands each input to one reader of
// outside data and catches nothing: an exception that escapes aborts the run
// and counts as a finding, like a crash or a sanitizer report. Where a reader
// answers bad data with Fehler(UngueltigeDaten) by its contract, the target
// lets exactly that kind pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Plattform/Fehler.h"

namespace velmar::fuzz {

inline std::string_view Text(const std::uint8_t* daten, std::size_t groesse) {
  return {reinterpret_cast<const char*>(daten), groesse};
}

// Runs `lies`; only Fehler(UngueltigeDaten) is an answer, anything else escapes.
template <typename Leser>
void NurUngueltigeDaten(Leser&& lies) {
  try {
    lies();
  } catch (const Fehler& fehler) {
    if (fehler.Art() != Fehlerart::UngueltigeDaten) throw;
  }
}

// A property the reader promises; a broken one ends the run as a finding.
inline void Verlange(bool bedingung) {
  if (!bedingung) __builtin_trap();
}

}  // namespace velmar::fuzz
