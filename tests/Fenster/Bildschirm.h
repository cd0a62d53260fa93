// The X server the window tests draw on (Xvfb, made by tests/Fenster/unter-xvfb;
// under Wine too): screenshots of it and commands of the host system.
#pragma once

#include <optional>
#include <string>

namespace velmar::test {

// Runs a command line of the host's shell (/bin/sh -c) to its end; its exit code,
// nothing when it could not be started.
std::optional<int> Shell(const std::string& befehl);

// The folder of the screenshots in the build tree, as the host's shell names it.
std::string Bilderordner();

// Takes a screenshot of the whole screen as "{name}.png" in the screenshot folder
// and returns the number of colours in it (0 when it could not be taken). A blank
// screen has one or two.
int Bildschirmfoto(const std::string& name);

}  // namespace velmar::test
