/*
 * Joins path segments with "/" on every platform; no segments give an empty text.
 */
#include "Plattform/Ordner.h"

#include <string>

namespace velmar::dateien {

std::string Ordner::Text(const Teilpfad& pfad) {
  std::string text;
  for (const std::string& teil : pfad) {
    if (!text.empty()) text += '/';
    text += teil;
  }
  return text;
}

}  // namespace velmar::dateien
