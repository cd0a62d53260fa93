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

// The path absolute and normalised, in the plain form a user reads and another
// program takes (C:\a\b, \\server\share\a): back slashes only, "." dropped, ".."
// taking back the name before it, a relative path (or one that names only a drive
// or only the root) completed from the working folder. Every name stays as given,
// a trailing dot or blank too, which Win32's own normalisation would drop, naming
// another file. A long form given (\\?\C:\..., \\?\UNC\...) comes back plain;
// other device paths (\\?\Volume{...}, \\.\...) stay as they are.
std::wstring Voll(const std::filesystem::path& pfad);
// The same path as every file call of this folder passes it, in the long form
// (\\?\C:\..., \\?\UNC\server\share\...) that the system takes as it stands, so
// that paths beyond MAX_PATH (260) work and no name is normalised away.
std::wstring Lang(const std::filesystem::path& pfad);
// The plain form of a path in the long form, for where a path is shown or handed
// to another program (a link's target, a registry value, a command line); any
// other path as it is.
std::wstring Gewoehnlich(std::wstring_view pfad);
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
