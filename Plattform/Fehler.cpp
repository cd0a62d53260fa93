/*
 * Turns errno values and std::error_code into what a Fehler carries, a kind and a text. ArtVon
 * gives the kind and Ursache the text, with separate counterparts for codes in the system
 * category. WirfSystemfehler joins both behind the caller's description and throws; Bei builds
 * that description for paths.
 */
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"

#include "Plattform/Text.h"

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
    default:
      // ENOENT, ENOTDIR, ENOSPC, EEXIST, ENOTEMPTY, EBUSY, ETXTBSY, ENAMETOOLONG,
      // EIO, ELOOP, EXDEV, EMFILE, ...: input/output. So are EINVAL and EILSEQ: a
      // FAT or exFAT drive refuses names with * ? < > | " that other systems take,
      // and that is a failure of the call on that drive, not of the program.
      return Fehlerart::EinAusgabe;
  }
}

Fehlerart ArtVon(const std::error_code& code) noexcept {
  // The category decides how the number is read: 5 is EIO as an errno value but access denied as a
  // Windows error, so a system code must not reach the errno switch.
  if (code.category() == std::generic_category()) return ArtVon(code.value());
  if (code.category() == std::system_category()) return ArtVonSystemcode(code.value());
  return Fehlerart::EinAusgabe;
}

// Wording and kind are chosen separately: EROFS has its own text although ArtVon groups it with
// EACCES. The views refer to string literals, so they outlive the call.
std::string_view UrsacheDeutsch(int errnum) noexcept {
  switch (errnum) {
    case ENOSPC:
      return "Kein Platz mehr auf dem Datenträger";
#if defined(EDQUOT)
    case EDQUOT:
      return "Der Speicherplatz des Nutzers ist aufgebraucht";
#endif
    case EROFS:
      return "Der Datenträger ist schreibgeschützt";
    case EACCES:
    case EPERM:
      return "Zugriff verweigert";
    case EFBIG:
      return "Die Datei ist zu groß für den Datenträger";
#if defined(ETXTBSY)
    case ETXTBSY:
#endif
    case EBUSY:
      return "Die Datei ist belegt";
    default:
      return {};
  }
}

std::string Ursache(int errnum) {
  const std::string_view deutsch = UrsacheDeutsch(errnum);
  if (deutsch.empty()) return std::strerror(errnum);
  return std::string(deutsch) + " (" + std::strerror(errnum) + ")";
}

void WirfSystemfehler(int errnum, std::string_view was) {
  throw Fehler(ArtVon(errnum), std::string(was) + ": " + Ursache(errnum));
}

void WirfSystemfehler(const std::error_code& code, std::string_view was) {
  // Codes of a foreign category bring their own message, and ArtVon files them under EinAusgabe.
  const std::string text = code.category() == std::system_category() ? Systemursache(code.value())
                           : code.category() == std::generic_category() ? Ursache(code.value())
                                                                          : code.message();
  throw Fehler(ArtVon(code), std::string(was) + ": " + text);
}

std::string Bei(std::string_view taetigkeit, const std::filesystem::path& pfad) {
  return std::string(taetigkeit) + " von " + text::Zitat(dateien::Utf8(pfad));
}

void WirfBei(int errnum, std::string_view taetigkeit, const std::filesystem::path& pfad) {
  // errnum is a copy, so the calls inside Bei cannot change it even if they overwrite errno.
  WirfSystemfehler(errnum, Bei(taetigkeit, pfad));
}

void WirfArgument(std::string_view argument) {
  throw Fehler(Fehlerart::Argument, "Argument fehlt oder ist ungültig: " + std::string(argument));
}

void WirfAbbruch() { throw Fehler(Fehlerart::Abbruch, "Der Vorgang wurde abgebrochen."); }

}  // namespace velmar
