// An open file as a C stream, for libraries that read through one (libzip),
// for the platform's own code only.
#pragma once

#include <cstdio>
#include <string_view>

#include "Plattform/Deskriptor.h"

namespace velmar::dateien {

// Takes the open file over as a stream for reading ("rb"); `was` names it in the error.
std::FILE* AlsStrom(Deskriptor d, std::string_view was);
// A second, independent Deskriptor of the same open file, not inherited by
// programs started later.
Deskriptor Verdopple(const Deskriptor& d, std::string_view was);

}  // namespace velmar::dateien
