// A child process the launcher owns and watches: started directly with its
// argument vector, optionally with both output streams read line by line, asked
// whether it still runs and how it ended, and ended with or without the processes
// it started itself.
//
// POSIX: the child leads a process group of its own, so that ending the tree
// reaches every process it started that stayed in the group. Windows: the child
// runs in a job object, so that ending the tree reaches every process it started.
// Every child is reaped, also one that outlives the wait after its kill.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmar::system {

struct Startauftrag {
  std::filesystem::path Programm;                 // run directly, never through a shell
  std::vector<std::string> Argumente;             // each passed as one argument
  std::filesystem::path Arbeitsordner;            // empty: the launcher's own
  // Set on top of the environment children get (Kindumgebung), replacing an entry of
  // the same name (on Windows names compare without case).
  std::vector<std::pair<std::string, std::string>> Umgebung;
  // True: standard output and error go through pipes to `Zeilen`, and on Windows the
  // child gets no console window. False: the child shares the launcher's streams.
  // Standard input is never redirected.
  bool AusgabeLesen = false;
};

class Unterprozess {
 public:
  // Receives one line of output (without its line terminator, invalid UTF-8 replaced
  // by U+FFFD), from the reading threads of the two streams. A line longer than
  // Zeilengrenze bytes arrives in pieces of that size; a last line without terminator
  // arrives at the end of its stream.
  using Zeilenempfang = std::function<void(std::string zeile)>;
  static constexpr std::size_t Zeilengrenze = 64 * 1024;

  // Starts the child. A program that cannot be started (missing, not executable, a
  // bad interpreter, not a program, a missing working folder) raises velmar::Fehler
  // (EinAusgabe or Zugriff) carrying the system's message; nothing stays open then.
  static Unterprozess Starte(const Startauftrag& auftrag, Zeilenempfang zeilen = {});

  Unterprozess(Unterprozess&&) noexcept;
  Unterprozess& operator=(Unterprozess&&) noexcept;
  Unterprozess(const Unterprozess&) = delete;
  Unterprozess& operator=(const Unterprozess&) = delete;
  // Ends a child that still runs (with its tree), then as Beende.
  ~Unterprozess();

  // The system's id of the child.
  long Nummer() const noexcept;
  // True while the child has not exited. Never blocks.
  bool Laeuft();
  // Absent while the child runs; else its exit code. POSIX: a child ended by a
  // signal reports 128 plus the signal number, as shells do. Windows: the code as a
  // signed 32-bit value (crash codes are negative).
  std::optional<std::int32_t> Exitcode();

  // Kills the child at once when it still runs: the whole tree, or only the child
  // with `nurHauptprozess`; then waits at most `frist` for its end. A child that has
  // not ended by then is reaped in the background. The output threads then take what
  // the streams still hold and end, also when a process outside the tree keeps a
  // stream open. Afterwards Laeuft is false and Exitcode keeps what it was. Never raises.
  void Beende(bool nurHauptprozess, std::chrono::milliseconds frist);

 private:
  struct Zustand;
  explicit Unterprozess(std::unique_ptr<Zustand> zustand) noexcept;
  std::unique_ptr<Zustand> z_;
};

}  // namespace velmar::system
