// The products' icons in the folder "symbole" of the base folder: taken over from
// a version when it becomes active, named by shortcuts and registrations, deleted
// with the product.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Starter/Starterumgebung.h"

namespace velmar::starter {

class Produktsymbole {
 public:
  // Keeps the icons in the environment's base folder; the environment must outlive it.
  explicit Produktsymbole(const Starterumgebung& umgebung) : umgebung_(umgebung) {}
  explicit Produktsymbole(Starterumgebung&&) = delete;

  // The icon extensions of the own system: ".ico" (win-), ".icns" (osx-), else ".png" and ".svg".
  std::vector<std::string> Endungen() const;
  // "symbole/{produkt}{endung}" under `Basis` for the first of Endungen() that is a file.
  std::optional<std::filesystem::path> Symbol(std::string_view produkt) const;
  // Copies "symbole/{name}{endung}" of the version folder to "symbole" under `Basis`,
  // for the first extension of Endungen() that the version has.
  void SymbolUebernehmen(const std::string& name, const std::filesystem::path& fassungsordner) const;
  // Deletes the product's icons ("{produkt}" and "{produkt}.*") directly in "symbole":
  // files and links, never a folder. A folder that cannot be listed is an error.
  void EntferneSymbole(const std::string& produkt) const;

 private:
  const Starterumgebung& umgebung_;
};

}  // namespace velmar::starter
