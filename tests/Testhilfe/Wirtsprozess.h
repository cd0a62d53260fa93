// A program of the host system, run from a Windows test program under Wine: the
// independent tools (openssl, python3, zip, tar, sh, nginx ...) that a test checks
// against exist only there. Wine starts a host program but gives it none of the
// standard handles it is handed and no process handle that signals its end, so
// the program runs under the host's /bin/sh, which writes its output, its process
// number and at its end its exit code into files of a folder of its own; waiting
// is waiting for the file of the exit code. Windows only; on POSIX, Kind runs
// these programs directly.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Testhilfe/Befehl.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {

class Wirtsprozess {
 public:
  // argumente[0] is a name looked up on the host's PATH (VELMAR_WIRTSPFAD when set,
  // else /usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin) or a host
  // path. Arguments that are absolute Windows paths ("C:\...", "C:/...") and the
  // working folder `ordner` (empty: the host's root) are passed as the host's
  // paths; standard input is /dev/null. std::runtime_error when Wine is not there
  // or the shell cannot be started.
  explicit Wirtsprozess(const std::vector<std::string>& argumente, const std::filesystem::path& ordner = {});
  // A program still running is ended as by Beende.
  ~Wirtsprozess();
  Wirtsprozess(const Wirtsprozess&) = delete;
  Wirtsprozess& operator=(const Wirtsprozess&) = delete;

  // True until the program's exit code is written.
  bool Laeuft() const;
  // Waits for the end and returns the exit code (as sh reports it: 128 + the
  // signal's number for a program a signal ended) and the output and error,
  // interleaved. A program that has not ended within `hoechstens` is killed, and
  // std::runtime_error names it.
  Befehlsausgabe Warte(std::chrono::milliseconds hoechstens);
  // Asks the program to end (SIGTERM), waits up to `frist`, then kills it (SIGKILL)
  // and waits for its exit code, a few seconds at most.
  void Beende(std::chrono::milliseconds frist = std::chrono::seconds(5)) noexcept;

 private:
  void Signal(const char* signal) const;
  bool WarteAufCode(std::chrono::milliseconds hoechstens) const;

  TempOrdner ordner_;
  std::string befehl_;  // for messages
  std::optional<int> code_;
};

// The host's name of a path (its folders need not exist yet); nothing where Wine
// is not there.
std::optional<std::string> UnixPfad(const std::filesystem::path& pfad);

}  // namespace velmar::test
