#include "Plattform/Dateistrom.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <string>

#include "Plattform/Fehler.h"
#include "Plattform/Griffzugang_posix.h"

namespace velmar::dateien {

std::FILE* AlsStrom(Deskriptor d, std::string_view was) {
  std::FILE* strom = ::fdopen(Nummer(d), "rb");
  if (strom == nullptr) WirfSystemfehler(errno, std::string(was));
  Griffzugang::Freigeben(d);
  return strom;
}

Deskriptor Verdopple(const Deskriptor& d, std::string_view was) {
  Deskriptor kopie = AusNummer(::fcntl(Nummer(d), F_DUPFD_CLOEXEC, 0));
  if (!kopie.Offen()) WirfSystemfehler(errno, std::string(was));
  return kopie;
}

}  // namespace velmar::dateien
