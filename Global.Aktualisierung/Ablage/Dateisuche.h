// Finding a file by name somewhere below a folder, with a result that does not depend on
// the order in which the file system lists a folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmar::aktualisierung {

// The first regular file named exactly `dateiname` (a link to a file counts), breadth
// first: the folder itself, then its sub-folders level by level, the sub-folders of one
// folder in ordinal order of their names. A symbolic link to a folder is not entered, so
// the search neither leaves the folder nor loops. Nothing when there is none; a folder
// that cannot be listed raises Fehler (EinAusgabe or Zugriff).
std::optional<std::filesystem::path> SucheDatei(const std::filesystem::path& ordner, std::string_view dateiname);

}  // namespace velmar::aktualisierung
