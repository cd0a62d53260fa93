/*
 * Reads the identity with stat(), which follows links, so a dangling link yields nothing, just
 * like a missing file.
 */
#include <sys/stat.h>

#include "Plattform/Dateikennung.h"

namespace velmar::dateien {

std::optional<Dateikennung> KennungVon(const std::filesystem::path& pfad) noexcept {
  struct stat info {};
  if (::stat(pfad.c_str(), &info) != 0) return std::nullopt;
  return Dateikennung{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace velmar::dateien
