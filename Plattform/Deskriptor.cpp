/*
 * Copies a byte range between two open files. The kernel takes what it can from the start of the
 * range, and a buffered loop carries on at the byte where it stopped.
 */
#include "Plattform/Deskriptor.h"

#include <algorithm>
#include <memory>

#include "Plattform/Fehler.h"

namespace velmar::dateien {

std::uint64_t KopiereBereich(const Deskriptor& von, std::uint64_t vonStelle, const Deskriptor& nach,
                             std::uint64_t nachStelle, std::uint64_t laenge, const std::filesystem::path& quelle,
                             std::string_view ziel, std::stop_token abbruch) {
  std::uint64_t kopiert = intern::KopiereBereichImKern(von, vonStelle, nach, nachStelle, laenge, ziel, abbruch);
  if (kopiert == laenge) return kopiert;
  constexpr std::uint64_t Stueck = 1024 * 1024;
  // At most 1 MiB: with 2.5 MiB left, the loop reads up to 1, 1 and 0.5 MiB.
  const auto groesse = static_cast<std::size_t>(std::min(laenge - kopiert, Stueck));
  const auto puffer = std::make_unique_for_overwrite<char[]>(groesse);
  while (kopiert < laenge) {
    if (abbruch.stop_requested()) WirfAbbruch();
    const auto anzahl = static_cast<std::size_t>(std::min<std::uint64_t>(laenge - kopiert, groesse));
    const std::size_t gelesen = von.LiesAn(puffer.get(), anzahl, vonStelle + kopiert, quelle);
    // The source ended before the range did; the caller sees it by a result below `laenge`.
    if (gelesen == 0) break;
    nach.SchreibeAn(puffer.get(), gelesen, nachStelle + kopiert, ziel);
    kopiert += gelesen;
  }
  return kopiert;
}

}  // namespace velmar::dateien
