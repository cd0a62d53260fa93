// The package check the launcher hands to its environment.
#pragma once

#include "Global.Aktualisierung/Paketpruefung.h"

namespace velmar::starter {

// This build carries no package verification yet, so it refuses every package:
// an unchecked package must never reach the store.
aktualisierung::Paketpruefung PaketpruefungDesStarters();

}  // namespace velmar::starter
