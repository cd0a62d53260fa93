// The one running process of a product version that the launcher supervises: it
// starts the product's program, tells whether it runs and how it ended, stops it,
// and keeps the product log "{produkt}.log" (each start and end, and with captured
// output every line of both streams) with the most recent entries in memory, so
// that a rollback report can carry the log's tail.
//
// The supervisor calls Starte, Halte, Laeuft and Exitcode from one task; Zeile and
// Protokoll may be called from any thread (the output threads call Zeile).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Plattform/Fehlermeldung.h"
#include "Plattform/Unterprozess.h"

namespace velmar::aktualisierung {

class Kindprozess {
 public:
  // Entries the log tail keeps; the log file is moved to ".1" once it is larger than
  // Rotationsgrenze bytes.
  static constexpr std::size_t Schwanzlaenge = 200;
  static constexpr std::uintmax_t Rotationsgrenze = 1024 * 1024;
  // The exit code of a start the system refused (the POSIX code for "cannot
  // execute"): such a start counts like a crash, so a product whose program cannot be
  // run is not retried for ever.
  static constexpr std::int32_t NichtStartbar = 127;

  // Starts nothing. `umgebung` is set on top of the launcher's environment for the
  // child. With `eigeneAusgabe` the product keeps its own output (and may show
  // windows) and uses the launcher's terminal as if started directly
  // (Startauftrag::Terminal); without, it gets no console window and both streams go
  // to the log.
  // With `nurHauptprozess` stopping ends only the main process, else the whole tree.
  Kindprozess(std::filesystem::path protokollDatei, std::string name, std::vector<std::string> argumente,
              bool eigeneAusgabe, std::map<std::string, std::string> umgebung, bool nurHauptprozess);
  // As Halte.
  ~Kindprozess();
  Kindprozess(const Kindprozess&) = delete;
  Kindprozess& operator=(const Kindprozess&) = delete;

  // "--starter" and the launcher's process id in decimal: appended to a product's
  // arguments so that it knows it runs under the launcher, and which one.
  static std::vector<std::string> StarterArgumente();

  // How long Halte waits for a killed process.
  std::chrono::milliseconds Haltefrist{5000};

  // True when a process is held and has not exited.
  bool Laeuft();
  // Absent when no process is held or it still runs; else its exit code. After a
  // start the system refused: NichtStartbar, until the next Starte or Halte.
  std::optional<std::int32_t> Exitcode();
  // True when the process ended by the user's interrupt at the terminal (Ctrl+C).
  bool DurchUnterbrechung();
  // The system's message for the last start it refused ("Start von …: …"); none
  // after a start that worked, until the next Starte or Halte.
  const Fehlermeldung& Startfehler() const noexcept { return startfehler_; }
  // Waits at most `frist`; the end of the running process, or the cancellation, ends
  // the wait at once. A process that has ended before never does. True when it ended.
  bool WarteAufEnde(std::chrono::milliseconds frist, std::stop_token abbruch);

  // Stops a held process (Halte), then starts the program in its own folder and logs
  // "[Starter] {name} gestartet ({programm})."; a refused start logs "[Starter] {name}
  // startet nicht: {meldung}". Never raises for a start that fails.
  void Starte(const std::filesystem::path& programm);
  // Forgets the held process. One that has exited: logs "[Starter] {name} endete mit
  // {code}.". One that runs: kills it (its tree unless nurHauptprozess) and waits at
  // most Haltefrist, logging nothing. Nothing without a process.
  void Halte();

  // The last n entries of the tail, oldest first, joined by "\n".
  std::string Protokoll(std::size_t n) const;
  // Adds an entry to the tail and one line, with the local time, to the log file.
  // Trouble with the file loses the line there, never the entry in the tail.
  void Zeile(std::string_view text);

  const std::string& Name() const noexcept { return name_; }
  const std::filesystem::path& Protokolldatei() const noexcept { return protokollDatei_; }

 private:
  // The start's own line, then the output lines held back until it was written.
  void Angekuendigt(std::string_view text);
  // An output line of the process; held back while the start is not logged yet.
  void Ausgabezeile(std::string zeile);
  void ZeileGesperrt(std::string_view text);
  void SchreibeInDatei(std::string_view text);

  const std::filesystem::path protokollDatei_;
  const std::string name_;
  const std::vector<std::string> argumente_;
  const bool eigeneAusgabe_;
  const std::map<std::string, std::string> umgebung_;
  const bool nurHauptprozess_;

  std::optional<system::Unterprozess> prozess_;
  Fehlermeldung startfehler_;  // the last start was refused

  mutable std::mutex sperre_;  // guards the tail and the log file
  std::deque<std::string> schwanz_;
  // The reading threads run before Starte has logged the start: their lines wait here
  // (never the threads themselves), so the start line always comes first.
  bool haeltZurueck_ = false;
  std::vector<std::string> zurueckgehalten_;
};

}  // namespace velmar::aktualisierung
