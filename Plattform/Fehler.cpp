#include "Plattform/Fehler.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace velmar {

Fehlerart ArtVon(int errnum) noexcept {
  switch (errnum) {
    case EACCES:
    case EPERM:
    case EROFS:
      return Fehlerart::Zugriff;
    case ECANCELED:
      return Fehlerart::Abbruch;
    case EINVAL:
      return Fehlerart::UngueltigeOperation;
    default:
      // ENOENT, ENOTDIR, ENOSPC, EEXIST, ENOTEMPTY, EBUSY, ETXTBSY, ENAMETOOLONG,
      // EIO, ELOOP, EXDEV, EMFILE, ...: input/output.
      return Fehlerart::EinAusgabe;
  }
}

Fehlerart ArtVon(const std::error_code& code) noexcept {
  if (code.category() == std::generic_category()) return ArtVon(code.value());
  // The system's own codes (Windows error numbers there) by their portable condition.
  if (code.category() == std::system_category()) {
    const std::error_condition bedingung = code.default_error_condition();
    if (bedingung.category() == std::generic_category()) return ArtVon(bedingung.value());
  }
  return Fehlerart::EinAusgabe;
}

void WirfSystemfehler(int errnum, std::string_view was) {
  throw Fehler(ArtVon(errnum), std::string(was) + ": " + std::strerror(errnum));
}

void WirfSystemfehler(const std::error_code& code, std::string_view was) {
  throw Fehler(ArtVon(code), std::string(was) + ": " + code.message());
}

void WirfArgument(std::string_view argument) {
  throw Fehler(Fehlerart::Argument, "Argument fehlt oder ist ungültig: " + std::string(argument));
}

void WirfAbbruch() { throw Fehler(Fehlerart::Abbruch, "Der Vorgang wurde abgebrochen."); }

}  // namespace velmar
