#include "Plattform/Fehler.h"

#include "Plattform/Windowshilfe.h"

namespace velmar {

// Windows error numbers by the one mapping of the Windows platform code.
Fehlerart ArtVonSystemcode(int code) noexcept {
  return windows::ArtVonWindows(static_cast<unsigned long>(code));
}

std::string Systemursache(int code) { return windows::Ursachentext(static_cast<unsigned long>(code)); }

}  // namespace velmar
