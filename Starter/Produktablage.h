// Where a product lives in the base folder: its product folder and the store the
// launcher keeps there.
#pragma once

#include <filesystem>
#include <string_view>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Starter/Katalogeintrag.h"
#include "Starter/Starterumgebung.h"

namespace velmar::starter {

class Produktablage {
 public:
  // Places the products in the environment's base folder; the environment must outlive it.
  explicit Produktablage(const Starterumgebung& umgebung) : umgebung_(umgebung) {}
  explicit Produktablage(Starterumgebung&&) = delete;

  // "produkte/{produkt}" under `Basis`.
  std::filesystem::path ProduktOrt(std::string_view produkt) const;
  // The product's store in its product folder, with the catalog's main program and
  // required programs; the whole program folder of a package becomes a version, and
  // clean-up keeps 3 versions.
  aktualisierung::Ablage NeueAblage(const Katalogeintrag& eintrag) const;

 private:
  const Starterumgebung& umgebung_;
};

}  // namespace velmar::starter
