/*
 * Queries the error stream's own descriptor, so redirecting standard output changes neither
 * answer.
 */
#include "Plattform/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace velmar::terminal {

bool FehlerstromIstTerminal() noexcept { return ::isatty(STDERR_FILENO) == 1; }

std::optional<int> Spalten() noexcept {
  winsize groesse{};
  // A terminal may report zero columns when its size is unknown.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &groesse) != 0 || groesse.ws_col == 0) return std::nullopt;
  return static_cast<int>(groesse.ws_col);
}

}  // namespace velmar::terminal
