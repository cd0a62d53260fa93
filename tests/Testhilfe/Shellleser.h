// A link file as the Windows shell reads it (IShellLinkW through IPersistFile,
// as Explorer loads a link), for tests of what the launcher writes. Windows only.
#pragma once

#include <filesystem>
#include <string>

namespace velmar::test {

struct GelesenerLink {
  std::string ziel, argumente, arbeitsordner, symbol, beschreibung;  // UTF-8; "" when missing
};

// std::runtime_error when the shell cannot load the file.
GelesenerLink LiesMitDerShell(const std::filesystem::path& datei);

}  // namespace velmar::test
