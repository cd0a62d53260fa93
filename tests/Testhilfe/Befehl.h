// Runs a program of the system (found on PATH) to its end, for tests that check
// against independent tools such as the openssl command line.
#pragma once

#include <filesystem>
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

}  // namespace velmar::test
