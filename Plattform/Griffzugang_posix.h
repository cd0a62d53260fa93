// A Deskriptor as the file descriptor it holds, for the POSIX implementations of
// the platform layer only (X_posix.cpp).
#pragma once

#include "Plattform/Griffzugang.h"

namespace velmar::dateien {

// The file descriptor of the open file.
inline int Nummer(const Deskriptor& d) noexcept { return static_cast<int>(Griffzugang::Griff(d)); }
// Takes over a descriptor (or -1).
inline Deskriptor AusNummer(int nummer) noexcept { return Griffzugang::Von(nummer < 0 ? Griffzugang::Ungueltig : nummer); }

}  // namespace velmar::dateien
