// A partial selection: relative paths ("/" separated) left out of every installed
// version, each naming a file or a whole folder. Read from "teilauswahl.json" in
// the store root; nothing in the system writes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Plattform/Fehlermeldung.h"

namespace velmar::aktualisierung {

struct Teilauswahlergebnis;

class Teilauswahl {
 public:
  // At most this many entries.
  static constexpr std::size_t HoechstensEintraege = 512;

  // The empty selection: excludes nothing.
  static const Teilauswahl& Leer();
  // Parses and checks the text of "teilauswahl.json".
  static Teilauswahlergebnis Lies(std::optional<std::string_view> text);

  // The excluded paths, in the order of the file, none twice ignoring case.
  const std::vector<std::string>& Ohne() const noexcept { return ohne_; }
  // Whether the selection excludes the path: equal to an entry ignoring case, or
  // inside the folder an entry names.
  bool Ausgeschlossen(std::string_view pfad) const;

 private:
  explicit Teilauswahl(std::vector<std::string> ohne) : ohne_(std::move(ohne)) {}
  std::vector<std::string> ohne_;
};

struct Teilauswahlergebnis {
  std::optional<Teilauswahl> Auswahl;  // present exactly when Fehler holds no message
  Fehlermeldung Fehler;
};

}  // namespace velmar::aktualisierung
