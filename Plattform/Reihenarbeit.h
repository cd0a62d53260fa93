// The steps of a row done on several threads with the outcome of doing them one
// after the other: the intake fetches the files of a version this way, and its
// result, messages and first error are those of a walk through the manifest.
#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>

#include "Plattform/Fehlermeldung.h"

namespace velmar {

// One step: its error message, or none when it succeeded; it may raise. It
// ends early when its stop token is signalled.
using Reihenschritt = std::function<Fehlermeldung(std::size_t stelle, std::stop_token stop)>;

// Runs the steps 0 to anzahl-1 on up to `gleichzeitig` threads (the caller's among
// them), each starting in row order. The first step in the row that fails decides:
// its error message is returned or its exception raised again, once every step before
// it has run to its end; the steps after it that still run are stopped and what
// they gave is dropped, and later ones never start. A stop request of the caller
// stops every step and no further one starts; when a step failed then, the
// outcome is a cancellation (Fehlerart::Abbruch). With one thread (or one step)
// this is the plain loop on the caller's thread. Returns only when every step it
// started has ended.
Fehlermeldung ErledigeInReihe(std::size_t anzahl, std::size_t gleichzeitig, const Reihenschritt& schritt,
                              std::stop_token abbruch);

}  // namespace velmar
