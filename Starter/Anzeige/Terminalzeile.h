// The one progress line of a terminal, redrawn in place, and the message lines
// written around it: a message clears the progress line, takes its row and the
// progress line is drawn again below it, so neither garbles the other. Every
// operation writes with one call under one lock.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velmar::starter {

class Terminalzeile {
 public:
  using Ausgabe = std::function<void(std::string_view)>;
  using Breite = std::function<std::optional<int>()>;

  // `ausgabe` takes the bytes; `spalten` tells the terminal's width at the moment
  // (nothing: 80 columns).
  Terminalzeile(Ausgabe ausgabe, Breite spalten);

  // The process's error stream.
  static Terminalzeile& Fehlerstrom();

  // Replaces the progress line, cut to one column less than the terminal is wide,
  // so the cursor never wraps to a row the next redraw cannot reach.
  void Zeichne(std::string_view zeile);
  // Writes the text and a line feed; a progress line on screen is drawn again below it.
  void Schreibe(std::string_view text);
  // Clears the progress line; what follows starts at the beginning of its row, and
  // a progress line may be drawn again.
  void Beende();
  // Leaves the progress line as it stands (with what the terminal echoed behind it,
  // such as "^C") and ends its row; what follows starts on the next one, and no
  // progress line is drawn until `Beende`.
  void Abschliessen();

  // The columns the UTF-8 text takes: one per character.
  static std::size_t Spalten(std::string_view text) noexcept;
  // The text cut to at most `spalten` characters, never inside one.
  static std::string_view Gekuerzt(std::string_view text, std::size_t spalten) noexcept;

 private:
  std::string Leeren() const;

  Ausgabe ausgabe_;
  Breite spalten_;
  std::mutex mutex_;
  std::string zeile_;  // the progress line as drawn; empty when there is none
  bool abgeschlossen_ = false;
};

}  // namespace velmar::starter
