/*
 * Holds at most one child process and turns its starts, ends and output into log entries. Starte
 * ends the previous child through Halte before launching the next. Captured output arrives on
 * reading threads through Ausgabezeile and waits until Angekuendigt has written the start line.
 * Entries from every source meet in ZeileGesperrt, which feeds the bounded tail in memory and then
 * the rotating file. sperre_ covers only this logging; the process and the start error are used
 * without it.
 */
#include "Global.Aktualisierung/Aufsicht/Kindprozess.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

Kindprozess::Kindprozess(fs::path protokollDatei, std::string name, std::vector<std::string> argumente,
                         bool eigeneAusgabe, std::map<std::string, std::string> umgebung, bool nurHauptprozess)
    : protokollDatei_(std::move(protokollDatei)),
      name_(std::move(name)),
      argumente_(std::move(argumente)),
      eigeneAusgabe_(eigeneAusgabe),
      umgebung_(std::move(umgebung)),
      nurHauptprozess_(nurHauptprozess) {}

// The reading threads call back into this object, so the child must be ended while sperre_ and the
// tail, destroyed before prozess_, still exist.
Kindprozess::~Kindprozess() { Halte(); }

std::vector<std::string> Kindprozess::StarterArgumente() {
  return {"--starter", std::to_string(system::Prozessnummer())};
}

bool Kindprozess::Laeuft() { return prozess_ && prozess_->Laeuft(); }

std::optional<std::int32_t> Kindprozess::Exitcode() {
  // A refused start holds no process, so without this check it would look like a child that never
  // ran.
  if (startfehler_) return NichtStartbar;
  if (!prozess_) return std::nullopt;
  return prozess_->Exitcode();
}

bool Kindprozess::DurchUnterbrechung() { return prozess_ && prozess_->DurchUnterbrechung(); }

bool Kindprozess::WarteAufEnde(std::chrono::milliseconds frist, std::stop_token abbruch) {
  if (prozess_) return prozess_->WarteAufEnde(frist, std::move(abbruch));
  // Nothing runs whose end could come: the wait lasts its time, or until the cancellation.
  std::mutex mutex;
  // Never notified, and its predicate stays false, so a spurious wakeup just waits on. The plain
  // condition_variable has no wait that takes a stop token.
  std::condition_variable_any nie;
  std::unique_lock sperre(mutex);
  nie.wait_for(sperre, abbruch, frist, [] { return false; });
  return false;
}

void Kindprozess::Starte(const fs::path& programm) {
  Halte();
  system::Startauftrag auftrag;
  auftrag.Programm = dateien::Absolut(programm);
  auftrag.Argumente = argumente_;
  auftrag.Arbeitsordner = auftrag.Programm.parent_path();
  auftrag.Umgebung.assign(umgebung_.begin(), umgebung_.end());
  auftrag.AusgabeLesen = !eigeneAusgabe_;
  auftrag.Terminal = eigeneAusgabe_;
  {
    // Set before the launch, as the child may write at once. From here on, success and each caught
    // failure must pass through Angekuendigt, or later output would pile up unwritten.
    std::lock_guard halt(sperre_);
    haeltZurueck_ = true;
  }
  try {
    system::Unterprozess::Zeilenempfang zeilen;
    if (!eigeneAusgabe_)
      zeilen = [this](std::string zeile) {
        // On a reading thread: nothing may leave it, or the launcher would end.
        try {
          Ausgabezeile(std::move(zeile));
        } catch (const std::exception&) {
        }
      };
    prozess_.emplace(system::Unterprozess::Starte(auftrag, std::move(zeilen)));
  } catch (const Fehler& f) {
    if (f.Art() == Fehlerart::Argument) {
      // The empty text lifts the holding back without a start line. A wrong argument goes to the
      // caller and does not count as NichtStartbar.
      Angekuendigt({});
      throw;
    }
    startfehler_ = f.what();
    Angekuendigt("[Starter] " + name_ + " startet nicht: " + startfehler_.Text());
    return;
  } catch (const std::system_error& f) {
    startfehler_ = f.what();
    Angekuendigt("[Starter] " + name_ + " startet nicht: " + startfehler_.Text());
    return;
  }
  Angekuendigt("[Starter] " + name_ + " gestartet (" + dateien::Utf8(auftrag.Programm) + ").");
}

void Kindprozess::Angekuendigt(std::string_view text) {
  // One lock spans the start line, the held lines and the flag, so no newer output line can slip
  // in between.
  std::lock_guard halt(sperre_);
  if (!text.empty()) ZeileGesperrt(text);
  for (const std::string& zeile : zurueckgehalten_) ZeileGesperrt(zeile);
  zurueckgehalten_.clear();
  haeltZurueck_ = false;
}

void Kindprozess::Ausgabezeile(std::string zeile) {
  std::lock_guard halt(sperre_);
  if (haeltZurueck_)
    zurueckgehalten_.push_back(std::move(zeile));
  else
    ZeileGesperrt(zeile);
}

void Kindprozess::Halte() {
  startfehler_ = {};
  if (!prozess_) return;
  // Forgotten first: whatever happens below, Laeuft is false from here on.
  std::optional<system::Unterprozess> prozess = std::move(prozess_);
  // Moving from an optional leaves it engaged; without the reset Laeuft would ask a moved-from
  // process.
  prozess_.reset();
  // Read before Beende, so that a process killed below has no code here and gets no end line.
  const std::optional<std::int32_t> code = prozess->Exitcode();
  // A killed process logs nothing. Its output still reaches the log before its end line.
  prozess->Beende(nurHauptprozess_, Haltefrist);
  if (code) Zeile("[Starter] " + name_ + " endete mit " + std::to_string(*code) + ".");
}

std::string Kindprozess::Protokoll(std::size_t n) const {
  std::lock_guard halt(sperre_);
  // With 200 entries and n = 50 this starts at index 150; n = 300 starts at 0, and n = 0 gives an
  // empty text.
  const std::size_t von = schwanz_.size() > n ? schwanz_.size() - n : 0;
  std::string text;
  for (std::size_t i = von; i < schwanz_.size(); ++i) {
    if (i > von) text += '\n';
    text += schwanz_[i];
  }
  return text;
}

void Kindprozess::Zeile(std::string_view text) {
  std::lock_guard halt(sperre_);
  ZeileGesperrt(text);
}

// The caller must hold sperre_, which is not recursive. The tail comes first, so a failing file
// cannot cost the entry.
void Kindprozess::ZeileGesperrt(std::string_view text) {
  schwanz_.emplace_back(text);
  while (schwanz_.size() > Schwanzlaenge) schwanz_.pop_front();
  SchreibeInDatei(text);
}

void Kindprozess::SchreibeInDatei(std::string_view text) {
  try {
    std::string zeile = LokaleZeitJetzt();
    zeile += ' ';
    zeile += text;
    zeile += '\n';
    dateien::HaengeAnRotierend(protokollDatei_, zeile, "\xEF\xBB\xBF", Rotationsgrenze);
  } catch (const Fehler& f) {
    if (!f.IstEinAusgabeOderZugriff()) throw;
  }
}

}  // namespace velmar::aktualisierung
