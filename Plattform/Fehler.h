// The one error type of the system. Callers decide what they catch by the kind of
// an error, never by its text: input/output, access, invalid data, invalid
// operation, cancellation, or a programming error (a missing argument).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace velmar {

enum class Fehlerart {
  EinAusgabe,          // the file system or the network failed (ENOENT, ENOSPC, EEXIST, ...)
  Zugriff,             // access denied (EACCES, EPERM, EROFS)
  UngueltigeDaten,     // outside data that cannot be read (not a ZIP archive, ...)
  UngueltigeOperation, // the operation does not fit the object's state
  Abbruch,             // the caller cancelled
  Argument,            // programming error: a required argument is missing or wrong
};

class Fehler : public std::runtime_error {
 public:
  Fehler(Fehlerart art, const std::string& meldung) : std::runtime_error(meldung), art_(art) {}
  Fehlerart Art() const noexcept { return art_; }

  // Input/output or access error: what the "Try" operations swallow.
  bool IstEinAusgabeOderZugriff() const noexcept {
    return art_ == Fehlerart::EinAusgabe || art_ == Fehlerart::Zugriff;
  }

 private:
  Fehlerart art_;
};

// The kind of an errno value (or a std::error_code of the system category).
// This is the one place that maps operating-system errors onto kinds.
Fehlerart ArtVon(int errnum) noexcept;
Fehlerart ArtVon(const std::error_code& code) noexcept;
// A code of the system's own category (errno on POSIX, a Windows error number on
// Windows) by the one mapping of that system.
Fehlerart ArtVonSystemcode(int code) noexcept;
// The cause of a code of the system's own numbering (std::system_category) in the
// words of Ursache: the same text the platform's own errors of that code carry.
std::string Systemursache(int code);

// The cause of an errno value as the user reads it: for the causes a user can act
// on (a full disk or quota, a read-only disk, a missing right, a file too large, a
// busy file) the German words followed by the system's own text in parentheses,
// "Kein Platz mehr auf dem Datenträger (No space left on device)"; the system's
// text alone for the rest.
std::string Ursache(int errnum);
// The German words alone for such an errno value; empty for the rest.
std::string_view UrsacheDeutsch(int errnum) noexcept;

// An error of the given errno value: "{was}: {Ursache}".
[[noreturn]] void WirfSystemfehler(int errnum, std::string_view was);
// An error from a std::filesystem error code.
[[noreturn]] void WirfSystemfehler(const std::error_code& code, std::string_view was);
// "{taetigkeit} von „{pfad}“", how file errors name what failed.
std::string Bei(std::string_view taetigkeit, const std::filesystem::path& pfad);
// The error of the errno value for that activity on that path.
[[noreturn]] void WirfBei(int errnum, std::string_view taetigkeit, const std::filesystem::path& pfad);

// A programming error naming the argument.
[[noreturn]] void WirfArgument(std::string_view argument);
// The cancellation error (thrown when a std::stop_token is signalled).
[[noreturn]] void WirfAbbruch();

}  // namespace velmar
