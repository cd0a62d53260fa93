// Runs a program of the system (found on PATH) to its end, for tests that check
// against independent tools such as the openssl command line.
//
// On Windows under Wine these tools are the host's: a program named without a
// folder, or by a path to a file that is no Windows program, runs on the host
// (Testhilfe/Wirtsprozess.h: the host's PATH, absolute Windows paths among the
// arguments and the working folder passed as the host's paths), at most two
// minutes. A Windows program named by its path runs as a Windows process. On
// Windows itself there are no host programs: tests that need them skip with the
// reason of WirtsprogrammeFehlen.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmar::test {

struct Befehlsausgabe {
  int code = -1;     // exit code; -1 when it did not end normally
  std::string text;  // standard output and error, interleaved
};

// Standard input is empty (/dev/null, NUL); `ordner` is the working folder (empty: this process's).
Befehlsausgabe Fuehre(const std::vector<std::string>& argumente, const std::filesystem::path& ordner = {});
// As Fuehre, but raises std::runtime_error with the command and its output
// unless the exit code is 0; returns the output.
std::string FuehreOderWirf(const std::vector<std::string>& argumente, const std::filesystem::path& ordner = {});

// True for a Windows program running under Wine, whose few gaps some tests name.
bool UnterWine();
// Why the independent tools cannot be run here; nothing where they can.
std::optional<std::string> WirtsprogrammeFehlen();
// The path as the tools name it, e.g. in a script for "sh -c": on POSIX the path
// itself, under Wine the host's path.
std::string WirtsPfad(const std::filesystem::path& pfad);

}  // namespace velmar::test
