/*
 * Gives the fault seam its POSIX side: orders are taken out of the environment, outcomes become
 * errno values, and trace lines go straight to the file. A planned code reaches errno through
 * SetzeSystemfehler, so callers handle it like a real failure. In builds with the seam,
 * ErsetzeAnOrt also stands in for a replacing rename.
 */
#include "Plattform/Naht.h"
#include "Plattform/Naht_intern.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velmar::naht {

namespace intern {

const bool MitBelegt = false;

std::optional<std::string> NimmUmgebung(const char* name) {
  const char* wert = std::getenv(name);
  if (wert == nullptr) return std::nullopt;
  // Copied before unsetenv, because getenv points into the environment itself. A variable set to
  // nothing yields an empty string, not nullopt.
  std::string text = wert;
  ::unsetenv(name);
  return text;
}

int Systemcode(fehlernaht::Ausgang ausgang) noexcept {
  switch (ausgang) {
    case fehlernaht::Ausgang::Voll:
      return ENOSPC;
    case fehlernaht::Ausgang::EinAusgabe:
      return EIO;
    case fehlernaht::Ausgang::Zugriff:
      return EACCES;
    case fehlernaht::Ausgang::Belegt:
      return EBUSY;
    case fehlernaht::Ausgang::Absturz:
      break;
  }
  return 0;
}

std::string Systemtext(int code) { return std::strerror(code); }

// Opened, written and closed for each line, so no buffered line is lost when EndeSofort follows.
// Calling the system directly, not through Rufe, keeps the trace from counting itself.
void HaengeUngezaehltAn(const std::filesystem::path& datei, std::string_view zeile) noexcept {
  const int d = ::open(datei.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (d < 0) return;
  [[maybe_unused]] const ssize_t geschrieben = ::write(d, zeile.data(), zeile.size());
  ::close(d);
}

void EndeSofort(int code) noexcept { ::_exit(code); }

}  // namespace intern

#if VELMAR_FEHLERNAHT

void SetzeSystemfehler(int code) noexcept { errno = code; }

int ErsetzeAnOrt(const std::filesystem::path& von, const std::filesystem::path& nach) noexcept {
  struct stat st {};
  if (::lstat(von.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;  // the rename does it
  const int ein = ::open(von.c_str(), O_RDONLY | O_CLOEXEC);
  if (ein < 0) return errno;
  int fehler = 0;
  const int aus = Rufe("Öffnen", nach, -1, [&] { return ::open(nach.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); });
  if (aus < 0) fehler = errno;
  // Small pieces, each a counted call: a crash between them leaves a torn file.
  char puffer[1 << 16];
  while (fehler == 0) {
    const ssize_t gelesen = ::read(ein, puffer, sizeof puffer);
    if (gelesen <= 0) {
      if (gelesen < 0) fehler = errno;
      break;
    }
    // A short write counts as a failure too; EIO fills in when errno is 0, so the loop cannot go
    // on.
    if (Rufe("Schreiben", nach, ssize_t{-1}, [&] { return ::write(aus, puffer, static_cast<std::size_t>(gelesen)); }) !=
        gelesen)
      fehler = errno != 0 ? errno : EIO;
  }
  // The mode given to open matters only for a new file; this carries over the permission bits of
  // `von`.
  if (fehler == 0 && ::fchmod(aus, st.st_mode & 0777) != 0) fehler = errno;
  if (aus >= 0) ::close(aus);
  ::close(ein);
  if (fehler == 0 && Rufe("Entfernen", von, -1, [&] { return ::unlink(von.c_str()); }) != 0) fehler = errno;
  return fehler;
}

#endif

}  // namespace velmar::naht
