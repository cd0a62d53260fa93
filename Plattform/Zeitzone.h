// The process's local time zone, settled once at start, and the environment the
// programs it starts get instead of its own.
#pragma once

#include <string>
#include <vector>

namespace velmar::system {

// Without TZ, the GNU C library looks at /etc/localtime again on every
// conversion to or from local time (a file status call each time), as for every
// line of the log. (The ZIP reader converts no member's time at all, so a
// package's check costs the same with or without it.) When TZ is not set, this sets it
// to ":/etc/localtime" (the same zone, read once and kept); a TZ the user set
// stays as it is, and other C libraries are left alone. The zone the process
// saw at its start is then kept, even when the system's zone changes later.
// Call it first in `main`, before any other thread exists: it changes the
// environment.
void FestigeZeitzone();

// This process's environment ("NAME=value") as the programs it starts are to
// get it: without the TZ that FestigeZeitzone set, so that a product sees the
// environment the launcher was given.
// The variables named in `ohne` are left out (names compare as the system compares them).
std::vector<std::string> Kindumgebung(const std::vector<std::string>& ohne = {});

}  // namespace velmar::system
