/*
 * Derives a product's folder from the base folder and describes its store from the catalog entry
 * and the environment.
 */
#include "Starter/Produktablage.h"

#include <chrono>
#include <optional>

#include "Plattform/Pfadtext.h"

namespace velmar::starter {

// Only composes the path and creates nothing. The last segment must stay the product id, because
// Fassungslader reads the product back from it.
std::filesystem::path Produktablage::ProduktOrt(std::string_view produkt) const {
  return umgebung_.Basis / "produkte" / dateien::Pfad(produkt);
}

aktualisierung::Ablage Produktablage::NeueAblage(const Katalogeintrag& eintrag) const {
  return aktualisierung::Ablage({
      .Ort = dateien::Utf8(ProduktOrt(eintrag.Produkt)),
      .Rid = umgebung_.Rid,
      .Hauptprogramm = eintrag.Hauptprogramm,
      .Pruefung = umgebung_.Pruefung,
      .Pflicht = eintrag.Pflicht,
      .Programme = std::nullopt,
      .GanzerOrdner = true,
      .FesteOrte = {},
      .Starter = std::nullopt,
      .Hoechstens = 3,
      .Verschiebepause = std::chrono::duration_cast<std::chrono::milliseconds>(umgebung_.Verschiebepause),
  });
}

}  // namespace velmar::starter
