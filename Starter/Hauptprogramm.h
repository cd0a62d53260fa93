// The whole run of the launcher process, from the arguments to the exit code.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmar::starter {

// Exit status of an abnormal end: an error that no command handles.
inline constexpr int AbnormalesEnde = 70;

// Settles the local time zone (system::FestigeZeitzone), takes over the console
// interrupt (it only cancels, it never ends the process), makes the environment
// and the commands, and runs the double-click flow (no arguments, an installer's
// file name; or "--aendern" alone under the name of a product's installer copy,
// the uninstall entry's "Change") or the command line. An error that no
// command handles writes its text to the error stream and gives `AbnormalesEnde`.
// Call it first in `main`, before any other thread exists.
int Hauptprogramm(const std::vector<std::string>& args, const std::optional<std::filesystem::path>& eigenerPfad);

}  // namespace velmar::starter
