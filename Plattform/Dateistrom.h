// A second descriptor of a file already open, for the platform's own code only
// (the ZIP reader keeps one of its own on a package its caller holds open).
#pragma once

#include <string_view>

#include "Plattform/Deskriptor.h"

namespace velmar::dateien {

// A second, independent Deskriptor of the same open file, not inherited by
// programs started later; its reads are watched as those of `d` (Deskriptor::Bewache).
Deskriptor Verdopple(const Deskriptor& d, std::string_view was);

}  // namespace velmar::dateien
