// The outcome of choosing the target version: what to do, and the state to go on with.
#pragma once

#include "Global.Aktualisierung/Ablage/Stand.h"

namespace velmar::aktualisierung {

enum class Zielaktion {
  Bleiben = 0,   // no target, the target is active already, or it is no version number
  Gesperrt = 1,  // the target is blocked
  Warten = 2,    // the target may be switched to, but the product is busy
  Pause = 3,     // the last switch to this target failed less than the pause ago
  Wechseln = 4,  // switch now
};

struct Zielentscheid {
  Zielaktion Aktion = Zielaktion::Bleiben;
  StandZeiger Stand;       // the state to go on with; the input pointer itself when unchanged
  bool Geaendert = false;  // Stand is a new state and must be written
};

}  // namespace velmar::aktualisierung
