/*
 * Copies a file in pieces of up to 256 KiB through one open descriptor, testing for a stop request
 * before each piece and holding the limit both before and during the copy.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Global.Aktualisierung/OrdnerQuelle.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Zieldatei.h"

namespace velmar::aktualisierung {

bool OrdnerQuelle::KopiereAsync(const std::filesystem::path& von, const std::filesystem::path& nach,
                                std::optional<std::uint64_t> hoechstens, const std::stop_token& abbruch) {
  // Refuses a FIFO or device that took the file's place since it was looked at.
  const dateien::Deskriptor quelle = dateien::OeffneZumLesen(von);
  struct stat angaben {};
  if (::fstat(quelle.Nummer(), &angaben) != 0) WirfSystemfehler(errno, "Lesen von „" + von.string() + "“");
  // The size comes from the open descriptor, not from a second look at the path. A file of exactly
  // the limit is still copied.
  if (hoechstens && static_cast<std::uint64_t>(angaben.st_size) > *hoechstens) return false;

  dateien::Zieldatei ziel(nach);
  std::vector<char> puffer(256 * 1024);
  for (;;) {
    if (abbruch.stop_requested()) WirfAbbruch();
    const ssize_t n = ::read(quelle.Nummer(), puffer.data(), puffer.size());
    if (n < 0) {
      // A signal interrupted the read before it gave any bytes, so nothing is lost by retrying,
      // and the retry passes the stop test again.
      if (errno == EINTR) continue;
      WirfSystemfehler(errno, "Lesen von „" + von.string() + "“");
    }
    if (n == 0) break;
    const auto anzahl = static_cast<std::size_t>(n);
    // The file may grow while it is copied.
    if (hoechstens && ziel.Geschrieben() + anzahl > *hoechstens) return false;
    ziel.Schreibe({puffer.data(), anzahl});
  }
  ziel.Schliesse();
  return true;
}

}  // namespace velmar::aktualisierung
