/*
 * Passes a HANDLE up through two owners, a C runtime descriptor and then a stream, so a failure is
 * cleaned up at the level reached.
 */
#include "Plattform/Dateistrom.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <string>

#include "Plattform/Fehler.h"
#include "Plattform/Griffzugang.h"
#include "Plattform/Windowshilfe.h"

namespace velmar::dateien {

std::FILE* AlsStrom(Deskriptor d, std::string_view was) {
  // The C runtime's descriptor owns the handle, its stream the descriptor.
  const int nummer = ::_open_osfhandle(Griffzugang::Griff(d), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (nummer < 0) WirfSystemfehler(EMFILE, std::string(was));
  // From here closing nummer closes the handle as well, so d must let go before _fdopen can fail.
  Griffzugang::Freigeben(d);
  std::FILE* strom = ::_fdopen(nummer, "rb");
  if (strom == nullptr) {
    // Saved first, since _close may overwrite errno.
    const int fehler = errno;
    ::_close(nummer);
    WirfSystemfehler(fehler, std::string(was));
  }
  return strom;
}

Deskriptor Verdopple(const Deskriptor& d, std::string_view was) {
  HANDLE kopie = nullptr;
  const HANDLE prozess = GetCurrentProcess();
  // The copy shares the file position with the original.
  if (!DuplicateHandle(prozess, reinterpret_cast<HANDLE>(Griffzugang::Griff(d)), prozess, &kopie, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    windows::WirfLetztenFehler(was);
  return Griffzugang::Von(reinterpret_cast<std::intptr_t>(kopie));
}

}  // namespace velmar::dateien
