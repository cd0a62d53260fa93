// The command line of a Windows process, which receives one text instead of an
// argument vector: each argument quoted so that the C runtime's (and
// CommandLineToArgvW's) splitting gives it back unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmar::system {

// One argument: as it is when it holds no blank, tab, line feed, vertical tab or
// quote and is not empty; else in quotes, with backslashes doubled before a quote
// and at the end, and each quote escaped.
std::string Befehlszeilenargument(std::string_view argument);

// The program in quotes (a Windows path holds no quote, and the first word is split
// without escapes), then each argument as above, separated by single blanks.
std::string Befehlszeile(std::string_view programm, const std::vector<std::string>& argumente);

}  // namespace velmar::system
