// Signals a test sends to a process it started, by the process's number.
#pragma once

#include <string_view>

namespace velmar::test {

enum class Signal {
  Beenden,       // the request to end (SIGTERM)
  Unterbrechen,  // the console's interrupt (SIGINT)
  Auflegen,      // the terminal went away (SIGHUP)
  Toeten,        // no handling possible (SIGKILL)
};

std::string_view Name(Signal signal) noexcept;

// Sends the signal; false when there is no such process. Windows knows only
// Toeten (TerminateProcess): the others give false there.
bool Sende(long prozess, Signal signal) noexcept;

}  // namespace velmar::test
