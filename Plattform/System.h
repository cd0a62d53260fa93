// Facts about the running system and process.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::system {

// The system this program is built for. Shared code outside the platform layer
// chooses by these values (`if constexpr`, or as plain conditions) and never tests
// a system's macro itself; what cannot even be compiled elsewhere belongs in an
// X_posix.cpp or X_windows.cpp file.
enum class Systemart { Windows, MacOs, Linux };
#if defined(_WIN32)
inline constexpr Systemart Eigene = Systemart::Windows;
#elif defined(__APPLE__)
inline constexpr Systemart Eigene = Systemart::MacOs;
#else
inline constexpr Systemart Eigene = Systemart::Linux;
#endif
inline constexpr bool AufWindows = Eigene == Systemart::Windows;
inline constexpr bool AufMacOs = Eigene == Systemart::MacOs;
inline constexpr bool AufLinux = Eigene == Systemart::Linux;
// What the names of programs end in: ".exe" on Windows, nothing elsewhere.
inline constexpr std::string_view Programmendung = AufWindows ? ".exe" : "";

// "win", "osx" or "linux": the system part of the runtime identifier.
std::string_view Systemteil() noexcept;
// True when the operating system (not only this process) runs on 64-bit Arm.
bool IstArm64();

// The value of an environment variable; nothing when it is not set.
std::optional<std::string> Umgebung(std::string_view name);
// The user's home (profile) folder.
std::filesystem::path Heimordner();
// The program of that name (without folder) as the system's search path finds it:
// the first folder of PATH holding an executable file of that name (on Windows with
// ".exe"); nothing when there is none.
std::optional<std::filesystem::path> ImSuchpfad(std::string_view name);
// The full path of the running executable, as the system reports it.
std::optional<std::filesystem::path> EigenerPfad();
// The id of this process.
long Prozessnummer() noexcept;
// True while a process of that id exists (one of another user included); false for
// an id that names no process now. A reused id reads as alive, which only delays
// the clean-up that asks.
bool ProzessLebt(long nummer) noexcept;
// The processors this process may run on now (its affinity, as `taskset` sets
// it), at least 1: how many threads work that uses every core starts.
std::size_t Kerne() noexcept;

// The program's arguments, without the program itself, as UTF-8. On Windows they
// come from the wide command line: `argv` holds them in the ANSI code page there.
std::vector<std::string> Argumente(int argc, char** argv);
// First thing in `main`: a program started from a Downloads folder loads
// libraries from the system folder only, never from its own folder (Windows).
void SichereBibliothekssuche() noexcept;
// Right after that, before anything is opened: the standard streams are made safe
// to write to whatever the caller handed over. A stream the caller closed ("2>&-")
// is opened on the null device, so that no file the process opens later takes its
// place (and its messages); a reader that went away ("| head -1") makes writes fail
// with an error that is ignored, never end the process (POSIX: SIGPIPE ignored;
// the programs it starts get the default back). Windows: a missing standard handle
// becomes the null device; Konsole::AnAufrufer still counts it as missing.
void SichereStandardstroeme() noexcept;
// Windows: true when the standard handle is the null device SichereStandardstroeme
// put in for a missing one. Always false elsewhere.
bool IstPlatzhalter(unsigned long welcher) noexcept;

// The user's folders that the shell knows by name (Windows' known folders).
enum class BekannterOrdner {
  LokaleAnwendungsdaten,  // local application data ("%LOCALAPPDATA%")
  Startmenueprogramme,    // the start menu's "Programs"
  Desktop,
  Windows,  // the Windows folder, for the system's own programs by their full path
};
// Nothing where the system has no such folder (outside Windows) or cannot name it.
std::optional<std::filesystem::path> Bekannt(BekannterOrdner ordner);

}  // namespace velmar::system
