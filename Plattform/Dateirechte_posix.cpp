/*
 * Sets and tests the execute permission through mode bits, and creates files that only their owner
 * can read. MacheAusfuehrbar and ErstelleGeheim report failures as exceptions, while
 * IstAusfuehrbar answers false. The calls that change the file system go through naht::Rufe with
 * the name of the step and the path.
 */
#include "Plattform/Dateirechte.h"
#include "Plattform/Naht.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Griffzugang_posix.h"
#include "Plattform/Text.h"

namespace velmar::dateien {

namespace {

[[noreturn]] void WirfBei(std::string_view taetigkeit, const fs::path& pfad) {
  velmar::WirfBei(errno, taetigkeit, pfad);
}

}  // namespace

bool IstAusfuehrbar(const fs::path& datei) noexcept {
  struct stat st {};
  return ::stat(datei.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

void MacheAusfuehrbar(const fs::path& datei) {
  struct stat st {};
  if (::lstat(datei.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    WirfBei("Lesen", datei);
  }
  if (!S_ISREG(st.st_mode)) return;
  // The mask drops the file type and the special bits. A file with 0640 becomes 0750: the owner
  // gains execute in any case, the group because it may read, others nothing.
  mode_t modus = st.st_mode & 0777;
  modus |= S_IXUSR;
  if (modus & S_IRGRP) modus |= S_IXGRP;
  if (modus & S_IROTH) modus |= S_IXOTH;
  if (naht::Rufe("Rechte setzen", datei, -1, [&] { return ::chmod(datei.c_str(), modus); }) != 0)
    WirfBei("Ausführbar machen", datei);
}

void ErstelleGeheim(const fs::path& datei, std::string_view inhalt) {
  // O_EXCL makes an existing name fail here, before the try, so the unlink below is not reached
  // for a file that was already there.
  Deskriptor d = AusNummer(naht::Rufe("Anlegen", datei, -1, [&] {
    return ::open(datei.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  }));
  if (!d.Offen()) WirfBei("Schreiben", datei);
  try {
    // The mode asked for passes through the umask, which can only take bits away.
    if (naht::Rufe("Rechte setzen", datei, -1, [&] { return ::fchmod(Nummer(d), 0600); }) != 0)
      WirfBei("Schreiben", datei);
    d.Schreibe(inhalt.data(), inhalt.size(), text::Zitat(datei.string()));
    while (naht::Rufe("Festschreiben", datei, -1, [&] { return ::fsync(Nummer(d)); }) != 0) {
      if (errno != EINTR) WirfBei("Festschreiben", datei);
    }
    // Closed inside the try, so that a write failure reported only by the close removes the file
    // as well.
    d.Schliesse(datei);
  } catch (...) {
    d = Deskriptor();
    naht::Rufe("Entfernen", datei, -1, [&] { return ::unlink(datei.c_str()); });
    throw;
  }
}

}  // namespace velmar::dateien
