/*
 * Answers questions about files through plain system calls and /proc, and changes a folder's mode
 * or the process's mask only for as long as a test needs it.
 */
#include "Testhilfe/Dateisystem.h"
#include "Testhilfe/AndererNutzer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velmar::test {

namespace fs = std::filesystem;

int MitGesperrterDatei(const fs::path& datei, const std::function<int()>& probe) {
  const fs::path ordner = datei.parent_path();
  const fs::perms vorher = fs::status(ordner).permissions();
  // Replacing a file by a rename needs the right to write to its folder, not to the file, so
  // taking that right from everyone is enough.
  fs::permissions(ordner, fs::perms(0555));
  const int ergebnis = AlsGewoehnlicherNutzer(probe);
  fs::permissions(ordner, vorher);
  return ergebnis;
}

void ErstelleFifo(const fs::path& pfad) {
  if (::mkfifo(pfad.c_str(), 0600) != 0)
    throw std::runtime_error("mkfifo " + pfad.string() + ": " + std::strerror(errno));
}

std::optional<std::string> FifosFehlen() { return std::nullopt; }

std::optional<std::string> LinksFehlen() { return std::nullopt; }

std::uint32_t UmaskJetzt() {
  // The mask cannot be read without setting it, so it is set to 0 and put back at once.
  const mode_t maske = ::umask(0);
  ::umask(maske);
  return maske;
}

Umask::Umask(std::uint32_t maske) : vorher_(::umask(static_cast<mode_t>(maske))) {}
Umask::~Umask() { ::umask(static_cast<mode_t>(vorher_)); }

std::optional<Dateiangaben> Angaben(const fs::path& pfad) {
  struct stat st {};
  if (::lstat(pfad.c_str(), &st) != 0) return std::nullopt;
  return Dateiangaben{static_cast<std::uint32_t>(st.st_mode), static_cast<std::uint64_t>(st.st_size),
                      static_cast<std::uint64_t>(st.st_nlink)};
}

std::optional<int> OffeneDeskriptorenAuf(const fs::path& datei, bool& alleSchliessenBeimExec) {
  if (!fs::exists("/proc/self/fd")) return std::nullopt;
  int anzahl = 0;
  alleSchliessenBeimExec = true;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code fehler;
    // An entry links to the path the kernel has for the open file, so `datei` must be absolute and
    // free of links to match; a failed read gives an empty path.
    if (fs::read_symlink(fd.path(), fehler) != datei) continue;
    ++anzahl;
    const int schalter = ::fcntl(std::stoi(fd.path().filename().string()), F_GETFD);
    if (schalter < 0 || !(schalter & FD_CLOEXEC)) alleSchliessenBeimExec = false;
  }
  return anzahl;
}

}  // namespace velmar::test
