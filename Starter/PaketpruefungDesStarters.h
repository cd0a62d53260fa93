// The package check the launcher hands to its environment.
#pragma once

#include "Global.Paketvertrag/Paketpruefung.h"

namespace velmar::starter {

// The maker's check against the built-in root. The root is loaded and tested
// against its pin right here, so a missing or altered root raises before any
// command runs.
aktualisierung::Paketpruefung PaketpruefungDesStarters();

}  // namespace velmar::starter
