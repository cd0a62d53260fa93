// What one Windows shell link points to. An optional text counts only when it is
// not empty.
#pragma once

#include <optional>
#include <string>

namespace velmar::aktualisierung {

struct Verknuepfung {
  std::string Ziel{};                           // full path of the target program
  std::optional<std::string> Argumente{};       // command-line arguments
  std::optional<std::string> Arbeitsordner{};   // working folder
  std::optional<std::string> Symbol{};          // icon location (icon index 0)
  std::optional<std::string> Beschreibung{};    // name shown as the link's description

  friend bool operator==(const Verknuepfung&, const Verknuepfung&) = default;
};

}  // namespace velmar::aktualisierung
