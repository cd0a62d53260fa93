/*
 * Duplicates a descriptor with close-on-exec set in the same step, so a program started meanwhile
 * cannot inherit it; both share one file position.
 */
#include "Plattform/Dateistrom.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "Plattform/Fehler.h"
#include "Plattform/Griffzugang_posix.h"

namespace velmar::dateien {

Deskriptor Verdopple(const Deskriptor& d, std::string_view was) {
  Deskriptor kopie = AusNummer(::fcntl(Nummer(d), F_DUPFD_CLOEXEC, 0));
  if (!kopie.Offen()) WirfSystemfehler(errno, std::string(was));
  Griffzugang::TeileWache(d, kopie);
  return kopie;
}

}  // namespace velmar::dateien
