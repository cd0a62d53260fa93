/*
 * Derives both lock names from one hashed base path and waits for the intake lock under the
 * derived name.
 */
#include "Starter/Produktsperren.h"

#include <chrono>
#include <utility>

#include "Plattform/Dateien.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Sha256.h"
#include "Plattform/Text.h"

namespace velmar::starter {

std::string Produktsperren::Sperre(std::string_view produkt) const {
  // Absolute and upper-cased before hashing, so a relative path or other letter case for the same
  // folder still yields the same name.
  const std::string basis = text::Gross(dateien::Utf8(dateien::Absolut(umgebung_.Basis)));
  Sha256 sha;
  sha.Fuege(basis.data(), basis.size());
  return "Velmar.Starter." + std::string(produkt) + "." + sha.HexText().substr(0, 12);
}

std::filesystem::path Produktsperren::Sperrordner() const { return umgebung_.Basis / "sperren"; }

// The suffix keeps this lock distinct from the one named by Sperre alone.
std::string Produktsperren::Aufnahmesperre(std::string_view produkt) const { return Sperre(produkt) + ".aufnahme"; }

std::optional<Einzig> Produktsperren::WarteAufAufnahme(std::string_view produkt, std::stop_token abbruch) const {
  // The cast drops any fraction of a millisecond.
  return Einzig::Warte(Sperrordner(), Aufnahmesperre(produkt),
                       std::chrono::duration_cast<std::chrono::milliseconds>(umgebung_.Aufnahmefrist),
                       std::move(abbruch));
}

}  // namespace velmar::starter
