/*
 * Writes a secret to a new file with owner-only rights, and removes that file again if any step
 * after its creation fails.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Plattform/Fehler.h"
#include "Werkzeug/Ausweisdateien.h"

namespace velmar::werkzeug {

void Ausweisdateien::SchreibeGeheim(const std::filesystem::path& datei, std::string_view inhalt) {
  const std::string was = "Schreiben von „" + datei.string() + "“";
  // O_EXCL makes an existing name an error, so the `unlink` below can only follow a file created
  // here.
  const int nummer = ::open(datei.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (nummer < 0) WirfSystemfehler(errno, was);
  // The mode asked for passes through the umask, which can only take bits away.
  int fehler = ::fchmod(nummer, 0600) == 0 ? 0 : errno;
  while (fehler == 0 && !inhalt.empty()) {
    const ssize_t n = ::write(nummer, inhalt.data(), inhalt.size());
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes; the loop goes on with the rest. Zero bytes taken
    // counts as EIO, or it would spin forever.
    if (n <= 0)
      fehler = n < 0 ? errno : EIO;
    else
      inhalt.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fehler == 0 && ::fsync(nummer) != 0) fehler = errno;
  // Closes in every case but keeps the first error.
  if (::close(nummer) != 0 && fehler == 0) fehler = errno;
  if (fehler != 0) {
    ::unlink(datei.c_str());
    WirfSystemfehler(fehler, was);
  }
}

}  // namespace velmar::werkzeug
