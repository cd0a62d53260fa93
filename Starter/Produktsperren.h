// The names of a product's two locks between launcher processes, and their folder:
// the lock of the supervising launcher, and the lock of download, intake and switch.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Plattform/Einzig.h"
#include "Starter/Starterumgebung.h"

namespace velmar::starter {

class Produktsperren {
 public:
  // Names the locks of the environment's base folder; the environment must outlive it.
  explicit Produktsperren(const Starterumgebung& umgebung) : umgebung_(umgebung) {}
  explicit Produktsperren(Starterumgebung&&) = delete;

  // "Velmar.Starter.{produkt}.{basiskennung}": {basiskennung} is the first 12 hex digits
  // of the SHA-256 of the upper-cased full path of `Basis`.
  std::string Sperre(std::string_view produkt) const;
  // "sperren" in `Basis`: the folder of both locks, found from the base folder itself,
  // so that every launcher on this store meets the same locks whatever its
  // environment says (its runtime folder, its session).
  std::filesystem::path Sperrordner() const;
  // The lock that serialises download, intake and switch of one product across processes.
  std::string Aufnahmesperre(std::string_view produkt) const;
  // Takes the product's intake lock, waiting at most `Aufnahmefrist` for another
  // launcher that holds it; nothing when it still holds it then. A cancellation ends
  // the wait at once (Fehlerart::Abbruch).
  std::optional<Einzig> WarteAufAufnahme(std::string_view produkt, std::stop_token abbruch) const;

 private:
  const Starterumgebung& umgebung_;
};

}  // namespace velmar::starter
