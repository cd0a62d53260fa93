// The product-name rule shared by the links the desktop hands over and by the store:
// [a-z0-9][a-z0-9-]{0,63}, 1 to 64 lower-case ASCII letters, digits and hyphens, not
// starting with a hyphen.
#pragma once

#include <string_view>

namespace velmar::anbindung {

// An exact validator in place of a regular expression: linear, no time limit needed.
bool IstProduktname(std::string_view text) noexcept;

}  // namespace velmar::anbindung
