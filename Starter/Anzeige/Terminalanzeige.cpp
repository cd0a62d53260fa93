/*
 * Shows an installation's progress as text in a terminal, with the drawing kept apart from the
 * reporting. Report leaves the newest step in a slot under the mutex; the drawing thread takes it,
 * adds the size of a growing package file and the measured speed, and writes the line without
 * holding that mutex. Zeige starts the thread, so steps reported earlier just wait; Fertig and
 * Fehler stop it before they write their text.
 */
#include "Starter/Anzeige/Terminalanzeige.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "Plattform/Dateien.h"
#include "Plattform/Pfadtext.h"

namespace velmar::starter {

namespace {

constexpr std::string_view Laden = "Lädt Fassung ";
constexpr std::string_view Auslassung = " …";
// Speed is shown once a step has run this long: earlier figures jump about.
constexpr std::chrono::milliseconds Messzeit{500};

// The time left, rounded up: "5 s" below a minute, "3 min" below an hour, else "1 h 5 min".
std::string Restzeit(std::int64_t sekunden) {
  if (sekunden < 60) return std::to_string(sekunden) + " s";
  // Rounds up to whole minutes: 61 s gives 2 min, and 3541 s gives 60 minutes, which the last line
  // shows as "1 h 0 min".
  const std::int64_t minuten = (sekunden + 59) / 60;
  if (minuten < 60) return std::to_string(minuten) + " min";
  return std::to_string(minuten / 60) + " h " + std::to_string(minuten % 60) + " min";
}

// Accepts digits and dots only, so the text can become part of a file name without bringing in a
// path separator.
bool IstFassungstext(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (const char c : text)
    if ((c < '0' || c > '9') && c != '.') return false;
  return true;
}

}  // namespace

Terminalanzeige::Terminalanzeige(Terminalzeile& zeile, std::filesystem::path desktop)
    : zeile_(zeile), texte_(std::move(desktop)) {}

Terminalanzeige::~Terminalanzeige() { Halte(); }

void Terminalanzeige::Zeige(const std::string& anzeigename, const std::filesystem::path& ziel,
                            std::stop_source& abbruch) {
  // Set before the drawing thread starts, which reads it without the lock.
  ziel_ = ziel;
  // The interrupt key's "^C" stands where the cursor was, at the end of the progress
  // line: that line stays as it is and ends, and what follows starts on a row of its own.
  if (abbruch.stop_possible())
    abgebrochen_.emplace(abbruch.get_token(), [this] { zeile_.Abschliessen(); });
  zeile_.Schreibe(anzeigename + " wird installiert. Ziel: " + Anzeigetexte::Pfad(ziel, false) +
                  " (Abbrechen mit Strg+C)");
  if (!zeichner_.joinable()) zeichner_ = std::jthread([this](std::stop_token halt) { Zeichne(std::move(halt)); });
}

void Terminalanzeige::Report(const Installationsschritt& schritt) {
  {
    std::lock_guard sperre(mutex_);
    schritt_ = schritt;
  }
  neu_.notify_one();
}

bool Terminalanzeige::Fertig(const Installationsangaben& angaben) {
  Halte();
  zeile_.Schreibe(texte_.FertigTitel(angaben));
  zeile_.Schreibe(texte_.Fertig(angaben, false));
  zeile_.Schreibe(texte_.Details(angaben, false));
  return true;
}

bool Terminalanzeige::Fehler(const std::string& anzeigename, const std::string& text,
                             const std::filesystem::path& protokoll) {
  Halte();
  zeile_.Schreibe(anzeigename + " liess sich nicht installieren: " + text);
  zeile_.Schreibe("Protokoll: " + Anzeigetexte::Pfad(protokoll, false));
  return true;
}

std::string Terminalanzeige::Zeile(const Installationsschritt& schritt, std::optional<std::int64_t> bytesProSekunde) {
  std::string zeile = Anzeigetexte::Schritt(schritt);
  if (schritt.Gesamt < 1 && schritt.Fertig > 0) zeile += " " + Anzeigetexte::Groesse(schritt.Fertig);
  if (!bytesProSekunde) return zeile;
  zeile += " – " + Anzeigetexte::Groesse(*bytesProSekunde) + "/s";
  // Rounds the seconds up: 1000 bytes left at 300 bytes/s give 4 s. The checks keep the divisor
  // above zero and leave out the time when the total is unknown or reached.
  if (schritt.Gesamt > schritt.Fertig && *bytesProSekunde > 0)
    zeile += ", noch " + Restzeit((schritt.Gesamt - schritt.Fertig + *bytesProSekunde - 1) / *bytesProSekunde);
  return zeile;
}

std::optional<std::string> Terminalanzeige::LadendeFassung(const std::string& text) {
  const std::string_view t = text;
  if (!t.starts_with(Laden) || !t.ends_with(Auslassung)) return std::nullopt;
  const std::string_view fassung = t.substr(Laden.size(), t.size() - Laden.size() - Auslassung.size());
  if (!IstFassungstext(fassung)) return std::nullopt;
  return std::string(fassung);
}

Installationsschritt Terminalanzeige::MitDownload(Installationsschritt schritt) const {
  if (schritt.Gesamt >= 1 || ziel_.empty()) return schritt;
  const auto fassung = LadendeFassung(schritt.Text);
  if (!fassung) return schritt;
  if (const auto groesse = dateien::Dateigroesse(ziel_ / dateien::Pfad("laden-" + *fassung + ".paket")))
    schritt.Fertig = static_cast<std::int64_t>(*groesse);
  return schritt;
}

std::optional<std::int64_t> Terminalanzeige::Geschwindigkeit(const Installationsschritt& schritt,
                                                             Uhr::time_point jetzt) {
  if (schritt.Fertig <= 0) {
    messung_.reset();
    return std::nullopt;
  }
  // A new text or a falling byte count starts a new measurement at the current count, so bytes
  // already there at the first look do not count as speed.
  if (!messung_ || messung_->text != schritt.Text || schritt.Fertig < messung_->bytes) {
    messung_ = Messung{schritt.Text, jetzt, schritt.Fertig};
    return std::nullopt;
  }
  const auto dauer = std::chrono::duration_cast<std::chrono::milliseconds>(jetzt - messung_->anfang);
  if (dauer < Messzeit) return std::nullopt;
  // An average over the whole measurement so far: 3000000 bytes in 1500 ms give 2000000 bytes/s.
  // The check against Messzeit keeps the divisor from being zero.
  return (schritt.Fertig - messung_->bytes) * 1000 / dauer.count();
}

void Terminalanzeige::Zeichne(std::stop_token halt) {
  std::unique_lock sperre(mutex_);
  while (!halt.stop_requested()) {
    // A download's package grows without reports: look again after each pause.
    const bool laedt = LadendeFassung(letzter_.Text).has_value();
    if (laedt)
      neu_.wait_for(sperre, halt, Abstand, [&] { return schritt_.has_value(); });
    else
      neu_.wait(sperre, halt, [&] { return schritt_.has_value(); });
    if (halt.stop_requested()) break;
    if (schritt_) letzter_ = *std::exchange(schritt_, std::nullopt);
    const Installationsschritt schritt = letzter_;
    // Writing may block on a stopped terminal, so the mutex is free meanwhile and Report can go
    // on; from here the thread uses its own copy.
    sperre.unlock();

    const Installationsschritt gezeigt = MitDownload(schritt);
    const auto jetzt = Uhr::now();
    zeile_.Zeichne(Zeile(gezeigt, Geschwindigkeit(gezeigt, jetzt)));

    sperre.lock();
    // Reports in between only replace the step waiting to be drawn.
    neu_.wait_until(sperre, halt, jetzt + Abstand, [] { return false; });
  }
}

void Terminalanzeige::Halte() {
  // The callback goes first: destroying it waits for one running on another thread, so
  // Abschliessen cannot come after Beende and leave the line closed to drawing. The join then
  // makes sure nothing is drawn after the line is cleared.
  abgebrochen_.reset();
  if (zeichner_.joinable()) {
    zeichner_.request_stop();
    zeichner_.join();
  }
  zeile_.Beende();
}

}  // namespace velmar::starter
