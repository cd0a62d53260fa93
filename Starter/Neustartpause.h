// The pause before restarting a product that asked for a restart (exit code 75): none
// after a run of a while (the user changed a setting), and growing for a product that
// asks again and again soon after its start, so that it cannot keep the machine and
// the log busy.
#pragma once

#include <algorithm>
#include <chrono>

#include "Plattform/Zeitpunkt.h"

namespace velmar::starter {

struct Neustartpause {
  Dauer Erste = std::chrono::seconds(1);        // after the first short run
  Dauer Hoechstens = std::chrono::seconds(60);  // the pause doubles up to this
  Dauer Ruhig = std::chrono::minutes(1);        // a run this long needs no pause

  // The pause after a run that lasted `lauf`, when the pause before that run was `vorige`.
  Dauer Naechste(Dauer vorige, Dauer lauf) const {
    if (lauf >= Ruhig) return Dauer::zero();
    if (vorige <= Dauer::zero()) return Erste;
    return std::min(vorige * 2, Hoechstens);
  }
};

}  // namespace velmar::starter
