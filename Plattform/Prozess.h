// Starting programs the launcher does not watch.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmar::system {

// Starts `programm` directly (no shell) with each argument as one argument, in the
// working folder `arbeitsordner`, with the standard streams of this process and its
// environment as children get it (Kindumgebung). The new process neither waits for
// nor is watched by the caller; it is reaped in the background so that it never
// lingers as a zombie. The signal mask and dispositions are reset, so a program
// started from a launcher that blocks its interrupt signals can still be interrupted.
// The variables named in `ohne` are left out of its environment (names compare as
// the system compares them: without case on Windows).
// False when the system could not start it (missing file, not executable, no
// access, bad working folder) or the request is invalid (empty path); never raises.
bool StarteLosgeloest(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
                      const std::filesystem::path& arbeitsordner, const std::vector<std::string>& ohne = {});

}  // namespace velmar::system
