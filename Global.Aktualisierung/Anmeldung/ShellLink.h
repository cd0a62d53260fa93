// Writes Windows shell link files (".lnk") byte by byte, without any system
// component: a header, a LinkInfo with a local base path, the string data of the
// optional fields, an environment-variables block naming the target, and the
// terminal block. No item ID list, so the link holds nothing of the machine it
// was made on and reads the same wherever it is written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "Global.Aktualisierung/Anmeldung/Verknuepfung.h"

namespace velmar::aktualisierung {

struct ShellLink {
  // The environment-variables block holds the target in 260 characters, the last a zero.
  static constexpr std::size_t HoechstensZiel = 259;
  // A string data entry counts its UTF-16 code units in 16 bits.
  static constexpr std::size_t HoechstensZeichenkette = 65535;

  // The complete file. A target longer than 259 UTF-16 code units, or a string entry
  // longer than 65,535, is an argument error (Fehlerart::Argument) with the German
  // message the caller shows; an empty target is a programming error.
  static std::string Bytes(const Verknuepfung& verknuepfung);

  // Builds the bytes, creates the link's folder when missing and replaces the file
  // through "{pfad}.neu", so a reader never sees half a link. A refused link
  // creates nothing.
  static void Schreibe(const std::filesystem::path& pfad, const Verknuepfung& verknuepfung);
};

}  // namespace velmar::aktualisierung
