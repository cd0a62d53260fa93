/*
 * Decides by plain ASCII comparisons, independent of any locale, whether a text is an acceptable
 * product name.
 */
#include "Global.Aktualisierung.Starter/Produktname.h"

#include <algorithm>

namespace velmar::anbindung {

namespace {
bool IstKleinOderZiffer(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
}  // namespace

bool IstProduktname(std::string_view text) noexcept {
  // The empty test has to come first, because front() on an empty view is undefined.
  if (text.empty() || text.size() > 64 || !IstKleinOderZiffer(text.front())) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return IstKleinOderZiffer(c) || c == '-'; });
}

}  // namespace velmar::anbindung
