// A Deskriptor as the file descriptor it holds, for the POSIX implementations of
// the platform layer only (X_posix.cpp).
#pragma once

#include "Plattform/Griffzugang.h"

namespace velmar::dateien {

// The file descriptor of the open file.
inline int Nummer(const Deskriptor& d) noexcept { return static_cast<int>(Griffzugang::Griff(d)); }
// Takes over a descriptor (or -1).
inline Deskriptor AusNummer(int nummer) noexcept { return Griffzugang::Von(nummer < 0 ? Griffzugang::Ungueltig : nummer); }

// Starts writing what was written to the file back to the disk, without waiting for
// it (Linux), so that the flush of a whole folder that follows (BaumFestschreiben)
// finds little left to write while the next files are still being made. A hint: what
// fails shows in that flush.
void StosseZurueckschreibenAn(const Deskriptor& d) noexcept;

}  // namespace velmar::dateien
