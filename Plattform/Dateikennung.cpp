/*
 * Compares paths by the identity KennungVon finds, so a path without one matches nothing, not even
 * itself.
 */
#include "Plattform/Dateikennung.h"

namespace velmar::dateien {

bool SelbeDatei(const std::filesystem::path& a, const std::filesystem::path& b) noexcept {
  const auto erste = KennungVon(a);
  if (!erste) return false;
  const auto zweite = KennungVon(b);
  return zweite && *erste == *zweite;
}

}  // namespace velmar::dateien
