// The one way tests and benchmarks run another process: a function of this
// process in a forked child (for work whose memory must be its own, or that a
// test kills at any moment), or a program started directly with its arguments.
// Fork only from a single-threaded process: the child holds nothing but the
// calling thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmar::test {

// A program to start.
struct Aufruf {
  // [0] is the program: a path, or a name looked up on PATH.
  std::vector<std::string> argumente = {};
  // Working folder; empty: this process's.
  std::filesystem::path ordner = {};
  // "NAME=wert" entries on top of this process's environment (they win).
  std::vector<std::string> umgebung = {};
  enum class Ausgabe {
    Erben,       // standard input, output and error are this process's
    Sammeln,     // output and error interleaved, for Warte and LiesZeile; input empty
    NurAusgabe,  // output collected, error this process's; input empty
    Getrennt,    // output and error collected apart; input empty
    InDatei,     // output and error appended to `datei`; input empty
  };
  Ausgabe ausgabe = Ausgabe::Sammeln;
  std::filesystem::path datei = {};  // for InDatei
};

class Kind {
 public:
  // The child ends with the code `arbeit` returns (0..255). An exception leaving it
  // is written to standard error and ends the child with code 2; with `stumm` the
  // child's standard error goes nowhere. std::runtime_error when the system cannot fork.
  explicit Kind(const std::function<int()>& arbeit, bool stumm = false);
  // Starts the program with the signals unblocked and at their defaults, whatever
  // the caller blocks. std::runtime_error when it cannot be started.
  explicit Kind(const Aufruf& aufruf);
  // A child still running is killed and reaped.
  ~Kind();
  Kind(const Kind&) = delete;
  Kind& operator=(const Kind&) = delete;

  // Ends the child at once (SIGKILL); nothing when it has already ended.
  void Toete() noexcept;
  // Asks the child to end (SIGTERM), waits up to `frist` and then kills it; reaps it.
  void Beende(std::chrono::milliseconds frist = std::chrono::seconds(5)) noexcept;
  // True while the child runs; an ended child is reaped, and Warte then reports it.
  bool Laeuft();
  // The child's process id, until Warte has reaped it.
  long Nummer() const noexcept;

  // The next line of collected output, without its line break; nothing at the end.
  std::optional<std::string> LiesZeile();

  struct Ende {
    int code = -1;        // exit code; -1 when a signal ended it
    int signal = 0;       // the signal that ended it
    long spitzeKiB = 0;   // peak resident memory of the child
    double cpuSekunden = 0;  // processor time of the child and the children it waited for (POSIX)
    std::string ausgabe;  // collected output (with Sammeln: error too)
    std::string fehlerausgabe;  // with Getrennt
  };
  // Reads the rest of the collected output and waits for the child's end; once.
  Ende Warte();

 private:
  struct Zustand;
  std::unique_ptr<Zustand> zustand_;
};

// The id of a process that has ended: that of a child that ran and was reaped.
long BeendeterProzess();
// The id of a process that runs for the rest of the test program.
long LaufenderProzess();

}  // namespace velmar::test
