// A child process the launcher owns and watches: started directly with its
// argument vector, optionally with both output streams read line by line, asked
// whether it still runs and how it ended, and ended with or without the processes
// it started itself.
//
// POSIX: the child leads a process group of its own, so that ending the tree
// reaches every process it started that stayed in the group; on Linux a process of
// the tree that left the group (setsid) is found by its parent links, and with
// SammleWaisen also one whose parent ended. Windows: the child is born in a job
// object, so that ending the tree reaches every process it started, and the tree
// ends with the launcher when the launcher is killed (the job kills on close until
// the child has ended or been stopped). Every child is reaped, also one that
// outlives the wait after its kill.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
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
  // POSIX, with AusgabeLesen false: when the launcher is the foreground job of its
  // terminal, the child's group becomes the terminal's foreground group while the
  // child runs (it reads, writes and sets the terminal as if started directly, and
  // the terminal's Ctrl+C reaches it, not the launcher), and the launcher's again once
  // it has ended or stopped. A child stopped from the terminal (Ctrl+Z) stops the
  // launcher too, so the shell's job control sees one job; continued in the
  // foreground, the launcher hands the terminal back and continues the child.
  bool Terminal = false;
};

// Linux: makes this process the reaper of orphaned descendants, so that Beende also
// ends what a child's tree left behind when its parent ended (another process of
// this one's children is then taken for part of a tree: call it only in a process
// whose children are the trees it supervises). Elsewhere nothing.
void SammleWaisen() noexcept;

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
  // True when the child ended by the interrupt signal while it held the terminal
  // (Startauftrag::Terminal): the user's Ctrl+C. Never on Windows.
  bool DurchUnterbrechung();

  // Waits at most `frist`, and less when the child ends meanwhile or the cancellation
  // comes: the moment of the end wakes the wait, a child that has ended before never
  // does (the wait then lasts its time). True when the child ended during the wait.
  bool WarteAufEnde(std::chrono::milliseconds frist, std::stop_token abbruch);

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
