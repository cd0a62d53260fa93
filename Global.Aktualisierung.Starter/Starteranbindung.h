// The restart binding between a product and the launcher. The launcher starts the product
// with "--starter" and its process id and with VELMAR_NEUSTART naming the restart file; a
// product that wants to be restarted writes its new arguments there as a JSON array of
// strings and ends with exit code 75.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::anbindung {

struct Starteranbindung {
  // Limits of an acceptable restart file: characters (UTF-16 code units) and arguments.
  static constexpr std::size_t HoechsteLaenge = 65'536;
  static constexpr std::size_t HoechstensArgumente = 100;

  // The arguments of a restart file's content, in order; nothing when the content is
  // absent, blank, too long (checked before parsing), not a JSON array of strings, holds
  // a null entry, an argument with an embedded NUL ("\u0000", which could not be passed
  // on whole) or more than HoechstensArgumente entries.
  static std::optional<std::vector<std::string>> NeustartArgumente(std::optional<std::string_view> inhalt);
};

}  // namespace velmar::anbindung
