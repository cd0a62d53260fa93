// The shortcut data of one product, as the install command builds it from the
// catalog entry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Anmeldung/Dateityp.h"

namespace velmar::aktualisierung {

struct Produktverknuepfung {
  std::string Produkt{};                   // product name (letters, digits, hyphens)
  std::string Anzeigename{};               // display name
  std::string Starter{};                   // full path of the launcher's program
  std::optional<std::string> Symbol{};     // path of the product's icon file
  std::optional<std::string> Kennung{};    // window class name of desktop entries
  std::optional<std::vector<Dateityp>> Dateitypen{};  // file types the product opens
  std::optional<std::vector<std::string>> Schemata{};          // URL schemes it handles

  friend bool operator==(const Produktverknuepfung&, const Produktverknuepfung&) = default;
};

}  // namespace velmar::aktualisierung
