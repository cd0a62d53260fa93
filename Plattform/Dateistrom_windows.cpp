/*
 * Duplicates a handle within this process, with the same access and not inheritable, and lets the
 * copy share the read watch of the original. Both handles refer to one file object and so share
 * its position.
 */
#include "Plattform/Dateistrom.h"

#include <windows.h>

#include <cerrno>
#include <string>

#include "Plattform/Fehler.h"
#include "Plattform/Griffzugang.h"
#include "Plattform/Windowshilfe.h"

namespace velmar::dateien {

Deskriptor Verdopple(const Deskriptor& d, std::string_view was) {
  HANDLE kopie = nullptr;
  const HANDLE prozess = GetCurrentProcess();
  if (!DuplicateHandle(prozess, reinterpret_cast<HANDLE>(Griffzugang::Griff(d)), prozess, &kopie, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    windows::WirfLetztenFehler(was);
  Deskriptor verdoppelt = Griffzugang::Von(reinterpret_cast<std::intptr_t>(kopie));
  Griffzugang::TeileWache(d, verdoppelt);
  return verdoppelt;
}

}  // namespace velmar::dateien
