#include "Global.Paketvertrag/Fassungsnummer.h"

#include <algorithm>

#include "Plattform/Fehler.h"

namespace velmar::aktualisierung {

// A hand-written validator in place of the pattern ^\d{1,9}(\.\d{1,9}){3}$: linear
// in the text and without any match time limit to watch.
std::optional<std::array<std::uint32_t, 4>> Fassungsnummer::Gruppen(std::string_view text) noexcept {
  std::array<std::uint32_t, 4> gruppen{};
  std::size_t pos = 0;
  for (std::size_t g = 0; g < 4; ++g) {
    if (g > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    std::uint32_t wert = 0;
    std::size_t ziffern = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (++ziffern > 9) return std::nullopt;
      wert = wert * 10 + static_cast<std::uint32_t>(text[pos] - '0');  // nine digits always fit
      ++pos;
    }
    if (ziffern == 0) return std::nullopt;
    gruppen[g] = wert;
  }
  if (pos != text.size()) return std::nullopt;
  return gruppen;
}

int Fassungsnummer::Vergleiche(std::string_view a, std::string_view b) {
  const auto ga = Gruppen(a);
  if (!ga) WirfArgument("a");
  const auto gb = Gruppen(b);
  if (!gb) WirfArgument("b");
  for (std::size_t i = 0; i < 4; ++i)
    if ((*ga)[i] != (*gb)[i]) return (*ga)[i] < (*gb)[i] ? -1 : 1;
  return 0;
}

void Fassungsnummer::Sortiere(std::vector<std::string>& fassungen) {
  std::stable_sort(fassungen.begin(), fassungen.end(), Aelter{});
}

}  // namespace velmar::aktualisierung
