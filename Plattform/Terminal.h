// Whether the process's error stream is a terminal, and how wide it is: the
// progress line of an installation is drawn there only for a person watching.
#pragma once

#include <optional>

namespace velmar::terminal {

// True when the error stream is a terminal (a console window on Windows), not a
// file, pipe or nothing at all.
bool FehlerstromIstTerminal() noexcept;

// The number of columns of the terminal behind the error stream; nothing when it
// is no terminal or does not tell.
std::optional<int> Spalten() noexcept;

}  // namespace velmar::terminal
