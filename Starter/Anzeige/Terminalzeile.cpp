#include "Starter/Anzeige/Terminalzeile.h"

#include <cstdio>
#include <utility>

#include "Plattform/Terminal.h"

namespace velmar::starter {

namespace {

bool Folgebyte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void AufFehlerstrom(std::string_view bytes) {
  // A stream that went away loses the text; the launcher goes on (its log keeps it).
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
  std::clearerr(stderr);
}

}  // namespace

Terminalzeile::Terminalzeile(Ausgabe ausgabe, Breite spalten)
    : ausgabe_(std::move(ausgabe)), spalten_(std::move(spalten)) {}

Terminalzeile& Terminalzeile::Fehlerstrom() {
  static Terminalzeile zeile(&AufFehlerstrom, &terminal::Spalten);
  return zeile;
}

std::size_t Terminalzeile::Spalten(std::string_view text) noexcept {
  std::size_t anzahl = 0;
  for (const char c : text)
    if (!Folgebyte(c)) ++anzahl;
  return anzahl;
}

std::string_view Terminalzeile::Gekuerzt(std::string_view text, std::size_t spalten) noexcept {
  std::size_t gezaehlt = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Folgebyte(text[i])) continue;
    if (gezaehlt == spalten) return text.substr(0, i);
    ++gezaehlt;
  }
  return text;
}

// Back to the start of the row, blanks over the progress line, back again.
std::string Terminalzeile::Leeren() const {
  if (zeile_.empty()) return {};
  return "\r" + std::string(Spalten(zeile_), ' ') + "\r";
}

void Terminalzeile::Zeichne(std::string_view zeile) {
  const int spalten = spalten_().value_or(80);
  const std::string_view neu = Gekuerzt(zeile, spalten > 1 ? static_cast<std::size_t>(spalten - 1) : 1);
  std::lock_guard sperre(mutex_);
  if (abgeschlossen_) return;
  std::string ausgabe = "\r";
  ausgabe += neu;
  // A shorter line leaves the end of the longer one behind: blank it out.
  const std::size_t vorher = Spalten(zeile_);
  const std::size_t jetzt = Spalten(neu);
  if (vorher > jetzt) {
    ausgabe.append(vorher - jetzt, ' ');
    ausgabe += '\r';
    ausgabe += neu;
  }
  zeile_ = neu;
  ausgabe_(ausgabe);
}

void Terminalzeile::Schreibe(std::string_view text) {
  std::lock_guard sperre(mutex_);
  std::string ausgabe = Leeren();
  ausgabe += text;
  ausgabe += '\n';
  if (!zeile_.empty()) ausgabe += zeile_;
  ausgabe_(ausgabe);
}

void Terminalzeile::Beende() {
  std::lock_guard sperre(mutex_);
  abgeschlossen_ = false;
  if (zeile_.empty()) return;
  ausgabe_(Leeren());
  zeile_.clear();
}

void Terminalzeile::Abschliessen() {
  std::lock_guard sperre(mutex_);
  abgeschlossen_ = true;
  if (zeile_.empty()) return;
  ausgabe_("\n");
  zeile_.clear();
}

}  // namespace velmar::starter
