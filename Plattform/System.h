// Facts about the running system and process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::system {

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

// The program's arguments, without the program itself, as UTF-8. On Windows they
// come from the wide command line: `argv` holds them in the ANSI code page there.
std::vector<std::string> Argumente(int argc, char** argv);
// First thing in `main`: a program started from a Downloads folder loads
// libraries from the system folder only, never from its own folder (Windows).
void SichereBibliothekssuche() noexcept;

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
