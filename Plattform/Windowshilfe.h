// Helpers of the Windows implementations in this folder only: UTF-8 paths
// converted to UTF-16 at the system boundary, in the long form, and Windows
// error codes mapped onto the kinds of velmar::Fehler.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Plattform/Fehler.h"

namespace velmar::windows {

std::wstring Breit(std::string_view utf8);
std::string Schmal(std::wstring_view utf16);

// The path as the wide Win32 calls take it: absolute, normalised, with back
// slashes, in the "\\?\" form, so that paths beyond 260 characters work and no
// trailing dot or space is dropped silently.
std::wstring Lang(const std::filesystem::path& pfad);
// A path the system reported (UTF-16) as the system's path type.
std::filesystem::path AlsPfad(std::wstring_view utf16);

// The kind of a Windows error code (GetLastError): a busy file (sharing or lock
// violation) is input/output, as on POSIX, so that the retry loops see it.
Fehlerart ArtVonWindows(unsigned long code) noexcept;
// The system's text for the code, after the German words of Ursache (Fehler.h) for
// the causes a user can act on: "Kein Platz mehr auf dem Datenträger (Disk full.)".
std::string Ursachentext(unsigned long code);
// "{was}: {Ursachentext}" with the kind of the code.
[[noreturn]] void WirfWindowsfehler(unsigned long code, std::string_view was);
// The same for GetLastError() of the failed call just made.
[[noreturn]] void WirfLetztenFehler(std::string_view was);

}  // namespace velmar::windows
