// Readers of desktop files that no one here wrote, from the system's packages: what
// they make of a file is the test of it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace velmar::test {

// The fields lnkinfo shows of a shell link ("Local path", "Description", "Working
// directory", "Command line arguments", "Icon location", "Environment variables
// location"); std::runtime_error when lnkinfo does not accept the file.
std::map<std::string, std::string> LnkInfo(const std::filesystem::path& link);

// Empty when desktop-file-validate accepts the entry, else what it says.
std::string DesktopEintragFehler(const std::filesystem::path& eintrag);

}  // namespace velmar::test
